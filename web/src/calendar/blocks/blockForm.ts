// What a block save hands over (the editor's form or a move), and its checks.
import { DAY_MINUTES, addDays, instantOf, isRealDate, resolveWallTime, weekday } from '../dates';
import type { TimeBlock } from './timeBlock';

export interface BlockForm {
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  allDay?: boolean;
  category?: string;
  color?: string;
  projectId?: string;
  taskId?: string;
  kind?: string;
  calendarProvider?: string;
  calendarId?: string;
  location?: string;
  link?: string;
  conferenceRequestId?: string;
  description?: string;
  attendees?: unknown[];
  sendUpdates?: boolean;
  repeat?: unknown;
  alertMinutes?: number | null;
}

const FREQUENCIES = ['day', 'week', 'month', 'year'];
const inRange = (value: unknown, low: number, high: number) =>
  typeof value === 'number' && Number.isInteger(value) && value >= low && value <= high;

/** A repeat value: none, a simple frequency, or a custom rule whose weekly days include the start's weekday. */
export function validRepeat(repeat: unknown, startDate: string): boolean {
  if (repeat === undefined || repeat === null || repeat === 'none') return true;
  if (typeof repeat === 'string') return FREQUENCIES.includes(repeat);
  if (typeof repeat !== 'object' || Array.isArray(repeat)) return false;
  const rule = repeat as { frequency?: unknown; interval?: unknown; weekdays?: unknown; end?: unknown };
  if (!FREQUENCIES.includes(rule.frequency as string) || !inRange(rule.interval, 1, 999)) return false;
  if (rule.frequency === 'week') {
    const days = rule.weekdays;
    if (!Array.isArray(days) || !days.every((day) => inRange(day, 0, 6)) || !days.includes(weekday(startDate)))
      return false;
  }
  const end = (rule.end ?? { type: 'never' }) as { type?: unknown; date?: unknown; count?: unknown };
  if (end.type === 'never') return true;
  if (end.type === 'count') return inRange(end.count, 1, 999);
  return end.type === 'date' && typeof end.date === 'string' && isRealDate(end.date) && end.date >= startDate;
}

const DATE_RE = /^\d{4}-\d{2}-\d{2}$/;

/** A title, a real date, and for a timed block a start before an end inside the day. */
export function validTitleAndTime(form: BlockForm): boolean {
  if (!validRepeat(form.repeat, form.date)) return false;
  if (form.title.trim() === '' || !DATE_RE.test(form.date) || !isRealDate(form.date)) return false;
  if (form.allDay) return true;
  return form.startMin >= 0 && form.endMin > form.startMin && form.endMin <= DAY_MINUTES;
}

export interface BlockInterval {
  start: string;
  end: string;
  allDay: boolean;
  timeZone: string;
}

function boundOf(date: string, minutes: number, zone: string, exact: boolean): string {
  const day = minutes >= DAY_MINUTES ? addDays(date, 1) : date;
  const minute = minutes >= DAY_MINUTES ? minutes - DAY_MINUTES : minutes;
  const instant = exact ? resolveWallTime(day, minute, zone) : instantOf(day, minute, zone);
  return new Date(instant).toISOString();
}

/** The interval a block is written with: whole days, or its times resolved in the zone (exactly unless kept as written). */
export function blockInterval(form: BlockForm, zone: string, preserveSchedule: boolean): BlockInterval {
  if (form.allDay) return { start: form.date, end: addDays(form.date, 1), allDay: true, timeZone: zone };
  const exact = !preserveSchedule;
  return {
    start: boundOf(form.date, form.startMin, zone, exact),
    end: boundOf(form.date, form.endMin, zone, exact),
    allDay: false,
    timeZone: zone,
  };
}

const sameValue = (a: unknown, b: unknown) => JSON.stringify(a ?? null) === JSON.stringify(b ?? null);

/** The event details to send: those that differ from the stored block, or all of them. */
export function changedDetails(form: BlockForm, block: TimeBlock | undefined, all: boolean) {
  const details: Record<string, unknown> = {};
  const changed = (key: 'repeat' | 'description' | 'link' | 'location' | 'attendees') =>
    form[key] !== undefined && (all || !block || !sameValue(form[key], block[key]));
  if (changed('repeat')) details.repeat = form.repeat;
  if (changed('description')) details.description = form.description;
  if (changed('link')) {
    details.link = form.link;
    details.description = form.description ?? '';
  }
  if (changed('location')) details.location = form.location;
  if (changed('attendees')) details.attendees = form.attendees;
  return details;
}
