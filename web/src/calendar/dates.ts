// The calendar's date model: civil dates "YYYY-MM-DD" and minutes of the day
// (0–1440) in one display time zone, weeks starting on Monday. Zone rules come
// from the platform's Intl data; nothing here assumes a fixed offset.

export const DAY_MINUTES = 1440;
const MINUTE_MS = 60_000;
const HOUR_MS = 60 * MINUTE_MS;
const DAY_MS = 24 * HOUR_MS;

const ZONE_ALIASES: Record<string, string> = {
  'Asia/Calcutta': 'Asia/Kolkata',
  'Asia/Katmandu': 'Asia/Kathmandu',
  'Europe/Kiev': 'Europe/Kyiv',
  'Etc/UTC': 'UTC',
  'Etc/GMT': 'UTC',
  GMT: 'UTC',
};

/** A zone name as the platform knows it, with the old aliases mapped to today's names; null when rejected. */
export function canonicalZone(zone: string): string | null {
  let name: string;
  try {
    name = new Intl.DateTimeFormat('en-US', { timeZone: zone }).resolvedOptions().timeZone;
  } catch {
    return null;
  }
  return ZONE_ALIASES[name] ?? name;
}

/** The system's zone, "UTC" when it reports none. */
export function systemZone(): string {
  const reported = new Intl.DateTimeFormat().resolvedOptions().timeZone;
  return (reported && canonicalZone(reported)) || 'UTC';
}

// ---- offsets and wall times -------------------------------------------------

const partsFormatters = new Map<string, Intl.DateTimeFormat>();
const offsetFormatters = new Map<string, Intl.DateTimeFormat>();
const parsedOffsets = new Map<string, number>();

function partsFormatter(zone: string): Intl.DateTimeFormat {
  let formatter = partsFormatters.get(zone);
  if (!formatter) {
    formatter = new Intl.DateTimeFormat('en-US', {
      timeZone: zone,
      hourCycle: 'h23',
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
      hour: '2-digit',
      minute: '2-digit',
      second: '2-digit',
    });
    partsFormatters.set(zone, formatter);
  }
  return formatter;
}

/** Minutes of a "GMT+05:30"-style text; 0 for a bare "GMT"; NaN when unreadable. */
export function parseGmtOffset(text: string): number {
  const cached = parsedOffsets.get(text);
  if (cached !== undefined) return cached;
  let minutes = NaN;
  if (text === 'GMT' || text === 'UTC') minutes = 0;
  else {
    const match = /([+-−])(\d{1,2})(?::?(\d{2}))?(?::(\d{2}))?$/.exec(text);
    if (match) {
      const sign = match[1] === '+' ? 1 : -1;
      minutes = sign * (Number(match[2]) * 60 + Number(match[3] ?? 0) + Number(match[4] ?? 0) / 60);
    }
  }
  parsedOffsets.set(text, minutes);
  return minutes;
}

/** The zone's offset from UTC in minutes at an instant; NaN for a zone the platform rejects and no offset in its name. */
export function zoneOffset(zone: string, instantMs: number): number {
  let formatter = offsetFormatters.get(zone);
  if (!formatter) {
    try {
      formatter = new Intl.DateTimeFormat('en-US', { timeZone: zone, timeZoneName: 'longOffset' });
    } catch {
      return /[+-]\d{2}(:?\d{2})?$/.test(zone) ? parseGmtOffset(zone) : NaN;
    }
    offsetFormatters.set(zone, formatter);
  }
  const name = formatter.formatToParts(instantMs).find((part) => part.type === 'timeZoneName')?.value ?? 'GMT';
  return parseGmtOffset(name);
}

export interface WallTime {
  date: string;
  minutes: number;
  seconds: number;
}

/** The local date, minute of the day and second of an instant in a zone. */
export function wallTime(instantMs: number, zone: string): WallTime {
  const parts: Record<string, string> = {};
  for (const part of partsFormatter(zone).formatToParts(instantMs)) parts[part.type] = part.value;
  return {
    date: `${parts.year}-${parts.month}-${parts.day}`,
    minutes: Number(parts.hour) * 60 + Number(parts.minute),
    seconds: Number(parts.second),
  };
}

export const dateOf = (instantMs: number, zone: string) => wallTime(instantMs, zone).date;
export const minutesOf = (instantMs: number, zone: string) => wallTime(instantMs, zone).minutes;

// ---- civil dates --------------------------------------------------------------

const DATE_RE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The date as midnight UTC of the same civil day (for day arithmetic only); NaN when not a real date. */
function civilMs(date: string): number {
  const match = DATE_RE.exec(date);
  if (!match) return NaN;
  const ms = Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  return civilText(ms) === date ? ms : NaN;
}

function civilText(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10);
}

export const isRealDate = (date: string) => !Number.isNaN(civilMs(date));
export const addDays = (date: string, n: number) => civilText(civilMs(date) + n * DAY_MS);
export const daysBetween = (a: string, b: string) => Math.round((civilMs(b) - civilMs(a)) / DAY_MS);
/** 0 = Sunday … 6 = Saturday. */
export const weekday = (date: string) => new Date(civilMs(date)).getUTCDay();
export const isWeekend = (date: string) => weekday(date) === 0 || weekday(date) === 6;
export const dayOfMonth = (date: string) => Number(date.slice(8, 10));
export const weekStart = (date: string) => addDays(date, -((weekday(date) + 6) % 7));
export const weekDays = (date: string) => Array.from({ length: 7 }, (_, i) => addDays(weekStart(date), i));
export const monthOf = (date: string) => date.slice(0, 7);

export function isoWeek(date: string): number {
  const thursday = addDays(date, 3 - ((weekday(date) + 6) % 7));
  const firstOfYear = `${thursday.slice(0, 4)}-01-01`;
  return Math.floor(daysBetween(firstOfYear, thursday) / 7) + 1;
}

const daysInMonth = (year: number, month: number) => new Date(Date.UTC(year, month, 0)).getUTCDate();

/** n months later with the day clamped to the month's length. */
export function addMonths(date: string, n: number): string {
  const index = Number(date.slice(0, 4)) * 12 + Number(date.slice(5, 7)) - 1 + n;
  const year = Math.floor(index / 12);
  const month = (index % 12) + 1;
  const day = Math.min(dayOfMonth(date), daysInMonth(year, month));
  return `${String(year).padStart(4, '0')}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}

export type CalendarView = 'day' | 'week' | 'month';

export function step(anchor: string, view: CalendarView, n: number): string {
  if (view === 'month') return addMonths(anchor, n);
  return addDays(anchor, view === 'week' ? 7 * n : n);
}

export function inView(anchor: string, view: CalendarView, date: string): boolean {
  if (view === 'day') return date === anchor;
  if (view === 'week') return weekStart(date) === weekStart(anchor);
  return monthOf(date) === monthOf(anchor);
}

export const dateForAction = (anchor: string, view: CalendarView, today: string) =>
  inView(anchor, view, today) ? today : anchor;

/** The month as cells: empty cells before the 1st (Monday first), its dates, empty cells to a multiple of 7. */
export function monthCells(date: string): (string | null)[] {
  const first = `${monthOf(date)}-01`;
  const length = daysInMonth(Number(date.slice(0, 4)), Number(date.slice(5, 7)));
  const cells: (string | null)[] = Array.from({ length: (weekday(first) + 6) % 7 }, () => null);
  for (let i = 0; i < length; i++) cells.push(addDays(first, i));
  while (cells.length % 7 !== 0) cells.push(null);
  return cells;
}

// ---- wall time to instant -------------------------------------------------------

/** Every instant whose wall time in the zone is exactly the date and minute, ascending. */
export function wallTimeCandidates(date: string, minutes: number, zone: string): number[] {
  const base = civilMs(date);
  if (Number.isNaN(base) || !Number.isInteger(minutes)) return [];
  const asUtc = base + minutes * MINUTE_MS;
  const offsets = new Set<number>();
  for (let h = -48; h <= 48; h += 4) {
    const offset = zoneOffset(zone, asUtc + h * HOUR_MS);
    if (!Number.isNaN(offset)) offsets.add(offset);
  }
  const candidates = [...offsets]
    .map((offset) => Math.round(asUtc - offset * MINUTE_MS))
    .filter((instant) => {
      const wall = wallTime(instant, zone);
      return wall.date === date && wall.minutes === minutes % DAY_MINUTES && wall.seconds === 0;
    });
  return [...new Set(candidates)].sort((a, b) => a - b);
}

/** The instant of a wall-clock time as the platform would choose it: the earlier one in an overlap, the shifted one in a gap. */
export function instantOf(date: string, minutes: number, zone: string): number {
  if (minutes >= DAY_MINUTES)
    return instantOf(addDays(date, Math.floor(minutes / DAY_MINUTES)), minutes % DAY_MINUTES, zone);
  const candidates = wallTimeCandidates(date, minutes, zone);
  if (candidates.length > 0) return candidates[0];
  const asUtc = civilMs(date) + minutes * MINUTE_MS;
  return asUtc - zoneOffset(zone, asUtc - DAY_MS) * MINUTE_MS;
}

export const startOfNextDay = (date: string, zone: string) => instantOf(addDays(date, 1), 0, zone);

export type WallTimeProblem = 'WALL_TIME_NONEXISTENT' | 'WALL_TIME_AMBIGUOUS';

export class WallTimeError extends Error {
  constructor(
    readonly code: WallTimeProblem,
    readonly date: string,
    readonly minutes: number,
    readonly zone: string,
  ) {
    super(code);
    this.name = 'WallTimeError';
  }
  get kind(): 'nonexistent' | 'ambiguous' {
    return this.code === 'WALL_TIME_NONEXISTENT' ? 'nonexistent' : 'ambiguous';
  }
}

/** The exact instant of a wall time for writes: never guesses in a gap or, without a usable hint, in an overlap. */
export function resolveWallTime(date: string, minutes: number, zone: string, hintMs?: number): number {
  const candidates = wallTimeCandidates(date, minutes, zone);
  if (candidates.length === 1) return candidates[0];
  if (candidates.length > 1 && hintMs !== undefined && Number.isFinite(hintMs)) {
    const hintOffset = zoneOffset(zone, hintMs);
    const matching = candidates.filter((candidate) => zoneOffset(zone, candidate) === hintOffset);
    if (matching.length === 1) return matching[0];
  }
  throw new WallTimeError(candidates.length > 1 ? 'WALL_TIME_AMBIGUOUS' : 'WALL_TIME_NONEXISTENT', date, minutes, zone);
}

// ---- texts ------------------------------------------------------------------------

const two = (n: number) => String(n).padStart(2, '0');
export const clock = (minutes: number) => `${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`;
export const clockRange = (start: number, end: number) => `${clock(start)}–${clock(end)}`;
export const hoursText = (minutes: number) => `${Math.round((minutes / 60) * 10) / 10}h`;
export const todayIn = (zone: string, now = Date.now()) => dateOf(now, zone);
