// After a write to a whole series ("all") or to an occurrence and the ones
// after it ("following"), the local blocks bound to the covered occurrences
// move by the same amount and take the changed details, so the day plan
// matches the provider before the next load arrives.
import type { Block } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';
import { isCalendarBound, type BoundBlock } from './boundBlock';
import { DAY_MINUTES, addDays, daysBetween, wallTime } from './dates';
import type { ExternalEvent, EventAttendee, RemoteEvent } from './types';
import type { Scope } from './viewStore';

export interface SeriesEdit {
  date: string;
  startMin: number;
  endMin: number;
  allDay: boolean;
  title?: string;
  description?: string;
  location?: string;
  link?: string;
  attendees?: EventAttendee[];
  color?: string;
  repeat?: unknown;
}

const instant = (text: string) => {
  const ms = Date.parse(text.length === 10 ? `${text}T00:00:00Z` : text);
  return Number.isNaN(ms) ? null : ms;
};

/** Where the occurrence was first scheduled: its original start in the display zone, else where it shows. */
function firstScheduled(item: ExternalEvent, zone: string): { date: string; minutes: number } {
  const original = item.originalStartTime;
  if (original && original.length === 10) return { date: original, minutes: 0 };
  const ms = original ? Date.parse(original) : NaN;
  if (Number.isNaN(ms)) return { date: item.date, minutes: item.startMin };
  const wall = wallTime(ms, zone);
  return { date: wall.date, minutes: wall.minutes };
}

function covers(block: BoundBlock, item: ExternalEvent, scope: Scope, seriesId: string): boolean {
  if (block.calendarProvider !== item.provider || block.calendarId !== item.calendarId) return false;
  if (scope === 'this') return block.remoteEventId !== undefined && block.remoteEventId === item.eventId;
  if (block.recurringEventId !== seriesId && block.remoteEventId !== seriesId) return false;
  if (scope === 'all') return true;
  const from = instant(item.originalStartTime ?? '');
  const at = instant(block.originalStartTime ?? '');
  return from !== null && at !== null && at >= from;
}

/** The blocks a write or delete of `item` with `scope` covers. */
export function coveredBlockIds(blocks: readonly Block[], item: ExternalEvent, scope: Scope): string[] {
  const seriesId = item.recurringEventId ?? item.eventId ?? '';
  return blocks.filter((block) => isCalendarBound(block) && covers(block, item, scope, seriesId)).map((b) => b.id);
}

/** The new position of a block: shifted by days and minutes, a start past midnight moving to the next or previous day. */
function shifted(block: BoundBlock, days: number, minutes: number, edit: SeriesEdit) {
  if (edit.allDay) return { date: addDays(block.date, days), startMin: 0, endMin: DAY_MINUTES };
  let date = addDays(block.date, days);
  let startMin = block.startMin + minutes;
  while (startMin < 0) {
    startMin += DAY_MINUTES;
    date = addDays(date, -1);
  }
  while (startMin >= DAY_MINUTES) {
    startMin -= DAY_MINUTES;
    date = addDays(date, 1);
  }
  const endMin = Math.min(DAY_MINUTES, startMin + Math.max(0, edit.endMin - edit.startMin));
  return { date, startMin, endMin };
}

/**
 * Moves the blocks bound to the occurrences a series write covered. `item`
 * is the occurrence that was edited, `saved` the provider's answer.
 */
export function shiftSeriesBlocks(
  store: WorkspaceStore,
  item: ExternalEvent,
  edit: SeriesEdit,
  scope: Scope,
  saved: RemoteEvent,
  zone: string,
): void {
  const seriesId = item.recurringEventId ?? item.eventId ?? '';
  const from = scope === 'following' ? firstScheduled(item, zone) : { date: item.date, minutes: item.startMin };
  const days = daysBetween(from.date, edit.date);
  const minutes = edit.startMin - from.minutes;
  const newSeries = saved.recurringEventId || saved.eventId || undefined;
  const noSeries = edit.repeat === 'none' || (edit.repeat as { frequency?: string } | undefined)?.frequency === 'none';

  store.setState((state) => {
    let changed = false;
    const blocks = state.blocks.map((block) => {
      if (!isCalendarBound(block) || !covers(block, item, scope, seriesId)) return block;
      changed = true;
      const next: BoundBlock = { ...block, ...shifted(block, days, minutes, edit), remoteSync: 'synced' };
      if (edit.allDay) next.allDay = true;
      else delete next.allDay;
      if (edit.title !== undefined && edit.title !== item.title) next.title = edit.title;
      for (const field of ['description', 'location', 'link', 'attendees', 'color'] as const)
        if (edit[field] !== undefined) (next as Record<string, unknown>)[field] = edit[field];
      const edited = block.remoteEventId === item.eventId;
      if (noSeries) {
        delete next.recurringEventId;
        delete next.originalStartTime;
      } else if (newSeries) next.recurringEventId = newSeries;
      if (edited) {
        if (saved.eventId) next.remoteEventId = saved.eventId;
        if (!noSeries && saved.originalStartTime) next.originalStartTime = saved.originalStartTime;
      }
      delete next.remoteError;
      return next;
    });
    return changed ? { blocks } : {};
  });
}
