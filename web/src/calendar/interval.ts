// The start and end sent for an edited provider event: the whole event moves by
// the change made to one of its day pieces, and an unchanged schedule is sent
// exactly as the provider gave it.
import { DAY_MINUTES, addDays, daysBetween, isRealDate, resolveWallTime, wallTime } from './dates';
import type { ExternalEvent } from './types';

/**
 * A new schedule. Without `endDate` it is the new place of the shown day piece
 * (the whole event moves alike); with it, the whole event's start and end.
 */
export interface ScheduleEdit {
  date: string;
  startMin: number;
  endMin: number;
  allDay?: boolean;
  endDate?: string;
}

/** An event's whole schedule in the display zone; an end at midnight is minute 1440 of the day before. */
export interface EventSpan {
  date: string;
  startMin: number;
  endDate: string;
  endMin: number;
  allDay: boolean;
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

/** The whole schedule read from the event's raw start and end; all-day ends are exclusive in the raw values. */
export function eventSpanOf(item: ExternalEvent, zone: string): EventSpan {
  if (item.allDay) {
    const date = item.eventStartValue.slice(0, 10);
    const end = item.eventEndValue.slice(0, 10);
    if (!isRealDate(date) || !isRealDate(end)) throw new IntervalError('time_invalid');
    const endDate = end > date ? addDays(end, -1) : date;
    return { date, startMin: 0, endDate, endMin: DAY_MINUTES, allDay: true };
  }
  const start = wallTime(readInstant(item.eventStartValue), zone);
  const end = wallTime(readInstant(item.eventEndValue), zone);
  const atMidnight = end.minutes === 0 && end.seconds === 0 && end.date > start.date;
  return {
    date: start.date,
    startMin: start.minutes,
    endDate: atMidnight ? addDays(end.date, -1) : end.date,
    endMin: atMidnight ? DAY_MINUTES : end.minutes,
    allDay: false,
  };
}

/** An event that ends on a later day than it starts. */
export const spansDays = (span: Pick<EventSpan, 'date' | 'endDate'>) => span.endDate > span.date;

/** An event the views draw in pieces over several days (in the display zone its pieces were made in). */
export function drawnOverSeveralDays(item: ExternalEvent): boolean {
  if (item.allDay) {
    const start = item.eventStartValue.slice(0, 10);
    const end = item.eventEndValue.slice(0, 10);
    return isRealDate(start) && isRealDate(end) && daysBetween(start, end) > 1;
  }
  return item.startInstant !== item.eventStartInstant || item.endInstant !== item.eventEndInstant;
}

/** A bound given as date and minute (1440: the next midnight), resolved exactly. */
const exactBound = (date: string, minutes: number, zone: string, hintMs?: number) =>
  new Date(
    minutes >= DAY_MINUTES
      ? resolveWallTime(addDays(date, 1), minutes - DAY_MINUTES, zone, hintMs)
      : resolveWallTime(date, minutes, zone, hintMs),
  ).toISOString();

/** An interval built from the edit alone: whole days (the end exclusive), or its wall times resolved exactly. */
function intervalOfEdit(
  edit: { date: string; startMin: number; endDate: string; endMin: number },
  allDay: boolean,
  zone: string,
  timeZone: string,
): WriteInterval {
  if (allDay) {
    const end = addDays(edit.endDate, 1);
    if (!(edit.date < end)) throw new IntervalError('time_invalid');
    return { start: edit.date, end, allDay: true, preserveSchedule: false, timeZone };
  }
  const start = exactBound(edit.date, edit.startMin, zone);
  const end = exactBound(edit.endDate, edit.endMin, zone);
  if (!(Date.parse(end) > Date.parse(start))) throw new IntervalError('time_invalid');
  return { start, end, allDay: false, preserveSchedule: false, timeZone };
}

/** The interval of an edit that names the whole event's start and end. */
function spanWriteInterval(
  item: ExternalEvent,
  edit: ScheduleEdit & { endDate: string },
  displayZone: string,
): WriteInterval {
  const timeZone = item.timeZone || displayZone;
  const allDay = edit.allDay ?? item.allDay;
  const span = eventSpanOf(item, displayZone);
  const sameDays = edit.date === span.date && edit.endDate === span.endDate;
  const sameTimes = allDay || (edit.startMin === span.startMin && edit.endMin === span.endMin);
  if (allDay === item.allDay && sameDays && sameTimes)
    return { start: item.eventStartValue, end: item.eventEndValue, allDay, preserveSchedule: true, timeZone };
  if (allDay || item.allDay) return intervalOfEdit(edit, allDay, displayZone, timeZone);
  const start = shiftedBound(
    item.eventStartValue,
    readInstant(item.eventStartValue),
    daysBetween(span.date, edit.date),
    edit.startMin - span.startMin,
    displayZone,
  );
  const end = shiftedBound(
    item.eventEndValue,
    readInstant(item.eventEndValue),
    daysBetween(span.endDate, edit.endDate),
    edit.endMin - span.endMin,
    displayZone,
  );
  if (!(Date.parse(end) > Date.parse(start))) throw new IntervalError('time_invalid');
  return { start, end, allDay: false, preserveSchedule: false, timeZone };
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
  if (edit.endDate !== undefined) return spanWriteInterval(item, { ...edit, endDate: edit.endDate }, displayZone);
  const timeZone = item.timeZone || displayZone;
  const allDay = edit.allDay ?? item.allDay;
  const unchanged =
    edit.date === item.date && edit.startMin === item.startMin && edit.endMin === item.endMin && allDay === item.allDay;
  if (unchanged) {
    return { start: item.eventStartValue, end: item.eventEndValue, allDay, preserveSchedule: true, timeZone };
  }
  // Switching between all-day and timed leaves nothing to shift: the edit is the new schedule.
  if (allDay !== item.allDay) return intervalOfEdit({ ...edit, endDate: edit.date }, allDay, displayZone, timeZone);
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
