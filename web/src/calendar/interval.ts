// The start and end sent for an edited provider event: the whole event moves by
// the change made to one of its day pieces, and an unchanged schedule is sent
// exactly as the provider gave it.
import { DAY_MINUTES, addDays, daysBetween, resolveWallTime, wallTime } from './dates';
import type { ExternalEvent } from './types';

export interface ScheduleEdit {
  date: string;
  startMin: number;
  endMin: number;
  allDay?: boolean;
}

export interface WriteInterval {
  start: string;
  end: string;
  allDay: boolean;
  preserveSchedule: boolean;
  timeZone: string;
}

export class IntervalError extends Error {
  constructor(readonly code: 'time_invalid') {
    super(code);
    this.name = 'IntervalError';
  }
}

const INSTANT_RE = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$/;

function readInstant(text: string): number {
  if (!INSTANT_RE.test(text) || text.endsWith('-00:00')) throw new IntervalError('time_invalid');
  const ms = Date.parse(text);
  if (!Number.isFinite(ms)) throw new IntervalError('time_invalid');
  return ms;
}

/** Where a bound lands: the old wall time moved by whole days and minutes, resolved exactly with the old instant as hint. */
function shiftedBound(oldText: string, oldMs: number, dayShift: number, minuteShift: number, zone: string): string {
  const wall = wallTime(oldMs, zone);
  let minutes = wall.minutes + minuteShift;
  const date = addDays(wall.date, dayShift + Math.floor(minutes / DAY_MINUTES));
  minutes = ((minutes % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
  if (dayShift === 0 && minuteShift === 0) return oldText;
  const instant = resolveWallTime(date, minutes, zone, oldMs);
  if (minuteShift === 0) {
    // Only the date moved: keep the seconds and the digits below them.
    const fraction = /:(\d{2})(\.\d{1,9})?(Z|[+-]\d{2}:\d{2})$/.exec(oldText);
    const carried = new Date(instant + wall.seconds * 1000).toISOString().slice(0, 19);
    return `${carried}${fraction?.[2] ?? ''}Z`;
  }
  return new Date(instant).toISOString();
}

/** The interval to send when the view item `item` of an event is changed to `edit`. */
export function eventWriteInterval(item: ExternalEvent, edit: ScheduleEdit, displayZone: string): WriteInterval {
  const timeZone = item.timeZone || displayZone;
  const allDay = edit.allDay ?? item.allDay;
  const unchanged =
    edit.date === item.date && edit.startMin === item.startMin && edit.endMin === item.endMin && allDay === item.allDay;
  if (unchanged) {
    return { start: item.eventStartValue, end: item.eventEndValue, allDay, preserveSchedule: true, timeZone };
  }
  const dayShift = daysBetween(item.date, edit.date);
  if (item.allDay) {
    const start = addDays(item.eventStartValue.slice(0, 10), dayShift);
    const end = addDays(item.eventEndValue.slice(0, 10), dayShift);
    if (!(start < end)) throw new IntervalError('time_invalid');
    return { start, end, allDay: true, preserveSchedule: false, timeZone };
  }
  const startMs = readInstant(item.eventStartValue);
  const endMs = readInstant(item.eventEndValue);
  // A move keeps the piece's length and shifts both bounds alike; a resize moves one edge.
  const startShift = edit.startMin - item.startMin;
  const moved = edit.endMin - edit.startMin === item.endMin - item.startMin;
  const endShift = moved ? startShift : edit.endMin - item.endMin;
  const start = shiftedBound(item.eventStartValue, startMs, dayShift, startShift, displayZone);
  const end = shiftedBound(item.eventEndValue, endMs, dayShift, endShift, displayZone);
  if (!(Date.parse(end) > Date.parse(start))) throw new IntervalError('time_invalid');
  return { start, end, allDay: false, preserveSchedule: false, timeZone };
}
