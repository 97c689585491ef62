// The outside calendars' events of a chat turn's weeks: every connected
// provider with selected calendars is read through the same batch command the
// calendar view uses, one call per provider and run of consecutive weeks, all
// at once. A provider that cannot be read fails the turn: a schedule that
// silently lacks a calendar would let the model call a busy hour free.
import { createCalendarClient, normalizedAccount, sameAccount } from '../calendar/client';
import { accountStamp } from '../calendar/connections';
import { addDays, instantOf, weekStart } from '../calendar/dates';
import { isOccurrence } from '../calendar/controller';
import { projectEvents } from '../calendar/projection';
import type { Connection, ExternalEvent, Provider, RemoteEvent } from '../calendar/types';
import type { Locale } from '../shell/i18n';
import { calendarsToRead, type CalendarProvider } from './calendarsToRead';

type Invoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

/** How a provider is named in the read failure. */
export const PROVIDER_NAMES: Record<CalendarProvider, string> = {
  dida: 'Dida365',
  caldav: 'CalDAV',
  apple: 'iCloud',
  outlook: 'Outlook',
  google: 'Google',
};

export const CONNECTIONS_CHANGED = {
  zh: '日历连接已变化，请刷新日历并重新确认建议',
  en: 'The calendar connection has changed. Refresh the calendar and confirm a new suggestion',
} as const;

export class CalendarReadError extends Error {
  constructor(provider: CalendarProvider, detail: string, locale: Locale) {
    const name = PROVIDER_NAMES[provider];
    super(locale === 'zh' ? `无法读取 ${name} 日程：${detail}` : `Couldn't read ${name} events: ${detail}`);
    this.name = 'CalendarReadError';
  }
}

export class ConnectionsChangedError extends Error {
  constructor(locale: Locale) {
    super(CONNECTIONS_CHANGED[locale === 'zh' ? 'zh' : 'en']);
    this.name = 'ConnectionsChangedError';
  }
}

export interface TurnCalendars {
  items: Record<string, unknown>[];
  /** The events behind the items, by item id: what a proposal's calendar writes start from. */
  events: ExternalEvent[];
  unverifiedProviders: CalendarProvider[];
  calendarReadScope: { provider: CalendarProvider; calendarIds: string[] }[];
}

/** Consecutive week starts joined into ranges; each range ends 7 days after its last week start. */
export function weekRanges(weeks: readonly string[]): { first: string; end: string }[] {
  const ranges: { first: string; end: string }[] = [];
  for (const week of [...new Set(weeks)].sort()) {
    const last = ranges[ranges.length - 1];
    if (last && last.end === week) last.end = addDays(week, 7);
    else ranges.push({ first: week, end: addDays(week, 7) });
  }
  return ranges;
}

const detailOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** What a connection change would alter in a read: the enabled accounts and the selected calendars. */
export const connectionsKey = (connections: Record<Provider, Connection>) =>
  JSON.stringify([accountStamp(connections), Object.entries(connections).map(([p, c]) => [p, c.selectedIds])]);

/**
 * Whether the chat may propose to change the event: a provider the program
 * writes, an enabled connection that may write, a writable calendar, the
 * event's own id and the connection's account. An occurrence changes alone.
 */
export function eventWritable(item: ExternalEvent, connections: Record<Provider, Connection>): boolean {
  const connection = connections[item.provider as Provider];
  if (!connection || item.provider === 'caldav' || item.provider === 'dida' || !item.eventId) return false;
  if (!connection.enabled || !connection.canWrite) return false;
  if (item.remoteAccount && !sameAccount(item.remoteAccount, normalizedAccount(connection.account))) return false;
  return connection.calendars.some((calendar) => calendar.id === item.calendarId && calendar.writable);
}

function externalItem(item: ExternalEvent, writable: boolean): Record<string, unknown> {
  return {
    id: item.id,
    kind: 'external',
    title: item.title,
    date: item.date,
    startMin: item.startMin,
    endMin: item.endMin,
    allDay: item.allDay,
    source: item.provider,
    category: null,
    calendarId: item.calendarId,
    eventId: item.eventId ?? null,
    // Writes go through the audited calendar write; a series changes only in the calendar itself,
    // and an occurrence's edit would wait on the calendar's scope dialog, so only its deletion is offered.
    canUpdate: writable && !isOccurrence(item),
    canDelete: writable,
    canDeleteRecurring: false,
    syncIssue: null,
    linkedTask: item.zarpTaskId ?? null,
    description: item.description ?? null,
    location: item.location ?? null,
    link: item.link ?? null,
    attendees: item.attendees ?? [],
    repeat: item.repeat ?? null,
    alertMinutes: item.alertMinutes ?? null,
    recurringEventId: item.recurringEventId ?? null,
    originalStartTime: item.originalStartTime ?? null,
    timeZone: item.timeZone ?? null,
  };
}

/**
 * Reads the outside calendars for the turn's weeks. A greeting reads none and
 * names the providers it skipped as unverified. Throws CalendarReadError for
 * the first provider that fails, and ConnectionsChangedError when the
 * connections changed while the reads ran.
 */
export async function readTurnCalendars(input: {
  call: Invoke;
  text: string;
  weeks: readonly string[];
  zone: string;
  locale: Locale;
  connections: () => Record<Provider, Connection>;
}): Promise<TurnCalendars> {
  const connections = input.connections();
  const before = connectionsKey(connections);
  const plan = calendarsToRead(
    input.text,
    Object.entries(connections).map(([provider, c]) => ({
      provider,
      enabled: c.enabled,
      selectedCalendarIds: c.selectedIds,
    })),
  );
  const read = input.weeks.length === 0 ? [] : plan.read;
  const client = createCalendarClient(input.call);
  const ranges = weekRanges(input.weeks).map(({ first, end }) => ({
    start: new Date(instantOf(first, 0, input.zone)).toISOString(),
    end: new Date(instantOf(end, 0, input.zone)).toISOString(),
  }));
  const reads = read.flatMap(({ provider, calendarIds }) =>
    ranges.map(async (range): Promise<RemoteEvent[]> => {
      const account = normalizedAccount(connections[provider].account);
      let result;
      try {
        result = await client.eventsBatch(provider, calendarIds, range.start, range.end, account);
      } catch (error) {
        throw new CalendarReadError(provider, detailOf(error), input.locale);
      }
      // A calendar the batch could not read leaves the provider's week unknown, as a failed call does.
      const failure = result.failures[0];
      if (failure) throw new CalendarReadError(provider, failure.error, input.locale);
      return result.events;
    }),
  );
  const events = (await Promise.all(reads)).flat();
  if (connectionsKey(input.connections()) !== before) throw new ConnectionsChangedError(input.locale);

  const weeks = new Set(input.weeks);
  const seen = new Set<string>();
  const shown = projectEvents(events, input.zone, accountStamp(connections)).filter(
    (item) => weeks.has(weekStart(item.date)) && !seen.has(item.id) && seen.add(item.id),
  );
  const items = shown.map((item) => externalItem(item, eventWritable(item, connections)));
  return { items, events: shown, unverifiedProviders: plan.unverified, calendarReadScope: read };
}
