// Provider events become per-day view items in the display zone: all-day
// events one item per covered date, timed events cut at every local midnight.
import { DAY_MINUTES, addDays, daysBetween, instantOf, wallTime } from './dates';
import type { AccountStamp, ExternalEvent, Provider, RemoteEvent } from './types';

const MAX_ALL_DAY_ITEMS = 21;
const MAX_TIMED_PIECES = 8;
const UNTITLED = new Set(['', '（无标题）', '无标题', '未命名']);

/** Empty and placeholder titles all show as one "Untitled" (the caller's text). */
export const isUntitled = (title: string | null | undefined) => UNTITLED.has((title ?? '').trim());

export const defaultEventColor = (provider: string) => (provider === 'apple' ? '#5B8DEF' : '#1A73E8');

/** The event's id at its provider (Google's can be read from the record id). */
export function eventIdOf(event: RemoteEvent): string | undefined {
  if (event.eventId) return event.eventId;
  const prefix = `google:${event.calendarId}:`;
  if (event.provider === 'google' && event.id.startsWith(prefix)) return event.id.slice(prefix.length);
  return undefined;
}

type BaseItem = Omit<ExternalEvent, 'id' | 'date' | 'startMin' | 'endMin' | 'allDay'>;

function baseItem(event: RemoteEvent, accounts?: Partial<AccountStamp>): BaseItem {
  const item: BaseItem = {
    sourceId: event.id,
    provider: event.provider,
    calendarId: event.calendarId,
    calendarTitle: event.calendarTitle,
    eventStartValue: event.start,
    eventEndValue: event.end,
    title: isUntitled(event.title) ? '' : event.title,
    color: event.color || defaultEventColor(event.provider),
  };
  const eventId = eventIdOf(event);
  if (eventId) item.eventId = eventId;
  const account = accounts?.[event.provider as Provider];
  if (account) item.remoteAccount = account;
  if (event.timeZone) item.timeZone = event.timeZone;
  if (event.etag) item.etag = event.etag;
  if (event.recurringEventId) item.recurringEventId = event.recurringEventId;
  if (event.originalStartTime) item.originalStartTime = event.originalStartTime;
  if (event.repeat !== undefined) item.repeat = event.repeat;
  if (event.repeatReadOnly) item.repeatReadOnly = true;
  if (event.zarpTaskId) item.zarpTaskId = event.zarpTaskId;
  if (event.zarpBlockId) item.zarpBlockId = event.zarpBlockId;
  if (event.location) item.location = event.location;
  if (event.link) item.link = event.link;
  if (event.description) item.description = event.description;
  if (event.attendees?.length) item.attendees = event.attendees;
  if (typeof event.alertMinutes === 'number') item.alertMinutes = event.alertMinutes;
  return item;
}

function projectAllDay(event: RemoteEvent, base: BaseItem): ExternalEvent[] {
  const startDate = event.start.slice(0, 10);
  const endDate = event.end.slice(0, 10);
  const count =
    startDate === '' || !(startDate < endDate) ? 1 : Math.min(MAX_ALL_DAY_ITEMS, daysBetween(startDate, endDate));
  if (!(count >= 1)) return [];
  return Array.from({ length: count }, (_, i) => {
    const date = addDays(startDate, i);
    return { ...base, id: `${event.id}:${date}`, date, startMin: 0, endMin: DAY_MINUTES, allDay: true };
  });
}

function projectTimed(event: RemoteEvent, base: BaseItem, zone: string): ExternalEvent[] {
  const start = Date.parse(event.start);
  let end = Date.parse(event.end);
  if (event.provider === 'dida' && end === start) end = start + 15 * 60_000;
  if (!Number.isFinite(start) || !Number.isFinite(end) || end <= start) return [];
  const items: ExternalEvent[] = [];
  let pieceStart = start;
  while (pieceStart < end && items.length < MAX_TIMED_PIECES) {
    const wall = wallTime(pieceStart, zone);
    const nextMidnight = instantOf(addDays(wall.date, 1), 0, zone);
    const pieceEnd = Math.min(end, nextMidnight);
    const startMin = wall.minutes;
    let endMin = pieceEnd === nextMidnight ? DAY_MINUTES : wallTime(pieceEnd, zone).minutes;
    if (endMin <= startMin) {
      endMin = Math.min(DAY_MINUTES, startMin + Math.max(1, Math.round((pieceEnd - pieceStart) / 60_000)));
    }
    if (endMin > startMin) {
      items.push({
        ...base,
        id: `${event.id}:${wall.date}:${startMin}`,
        date: wall.date,
        startMin,
        endMin,
        allDay: false,
        eventStartInstant: new Date(start).toISOString(),
        eventEndInstant: new Date(end).toISOString(),
        startInstant: new Date(pieceStart).toISOString(),
        endInstant: new Date(pieceEnd).toISOString(),
      });
    }
    pieceStart = pieceEnd;
  }
  return items;
}

/** The view items of provider events in a display zone; `accounts` stamps each with its connection's account. */
export function projectEvents(
  events: readonly RemoteEvent[],
  zone: string,
  accounts?: Partial<AccountStamp>,
): ExternalEvent[] {
  const items: ExternalEvent[] = [];
  for (const event of events) {
    const base = baseItem(event, accounts);
    items.push(...(event.allDay ? projectAllDay(event, base) : projectTimed(event, base, zone)));
  }
  return items;
}

/** The key of an event at its provider: provider, calendar and event id. */
export const eventKey = (item: { provider: string; calendarId: string; eventId?: string | null }) =>
  JSON.stringify([item.provider, item.calendarId, item.eventId ?? '']);
