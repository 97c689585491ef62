// The store's check of a timebox before it is kept.
import { repeatRule } from '../calendar/blocks/localRepeats';
import { normalizeTimeZones } from './timeZones';
import { isPlainObject } from './records';

export class TimeboxInvalid extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = 'TimeboxInvalid';
  }
}

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/u;

/** A real calendar date written YYYY-MM-DD. */
export function isCalendarDate(value: unknown): value is string {
  if (typeof value !== 'string') return false;
  const match = DATE.exec(value);
  if (!match) return false;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

const minute = (value: unknown, low: number, high: number) =>
  typeof value === 'number' && Number.isInteger(value) && value >= low && value <= high;

/** Throws `TimeboxInvalid` with the store's code when the timebox may not be kept in `timeZone`. */
export function validateTimebox(block: Record<string, unknown>, timeZone: string): void {
  if (normalizeTimeZones([timeZone]).length === 0) throw new TimeboxInvalid('TIME_ZONE_INVALID');
  const repeat = block.repeat;
  if (repeat !== undefined && repeat !== 'none' && repeat !== null) {
    if (
      !isCalendarDate(block.date) ||
      repeatRule(repeat, block.date) === null ||
      (isPlainObject(repeat) && !repeat.frequency)
    )
      throw new TimeboxInvalid('REPEAT_INVALID');
  }
  if (typeof block.title !== 'string' || block.title.trim() === '') throw new TimeboxInvalid('TITLE_EMPTY');
  if (!isCalendarDate(block.date)) throw new TimeboxInvalid('DATE_INVALID');
  if (block.allDay === true) return;
  if (
    !minute(block.startMin, 0, 1439) ||
    !minute(block.endMin, 1, 1440) ||
    (block.endMin as number) <= (block.startMin as number)
  )
    throw new TimeboxInvalid('TIME_INVALID');
}
