// Repeat rules of the editors: the simple choices, custom rules with their
// check and their text, and the RRULE form a peer may send instead.
import type { Locale } from '../shell/i18n';
import { isRealDate, weekday } from './dates';
import { calendarText, weekdayName } from './texts';

export type Frequency = 'day' | 'week' | 'month' | 'year';
export type SimpleRepeat = 'none' | Frequency;

export type RepeatEnd = { type: 'never' } | { type: 'date'; date: string } | { type: 'count'; count: number };

export interface CustomRepeat {
  frequency: Frequency;
  interval: number;
  /** 0 = Sunday … 6 = Saturday; weekly rules only. */
  weekdays?: number[];
  end: RepeatEnd;
}

export type Repeat = SimpleRepeat | CustomRepeat;

export const FREQUENCIES: readonly Frequency[] = ['day', 'week', 'month', 'year'];
export const SIMPLE_REPEATS: readonly SimpleRepeat[] = ['none', ...FREQUENCIES];

const isFrequency = (value: unknown): value is Frequency => FREQUENCIES.includes(value as Frequency);
const inRange = (n: unknown) => Number.isInteger(n) && (n as number) >= 1 && (n as number) <= 999;

/** The rule the custom dialog starts from: the current rule, or one built from the simple choice. */
export function initialCustomRule(current: Repeat, startDate: string): CustomRepeat {
  if (typeof current === 'object')
    return { ...current, ...(current.weekdays ? { weekdays: [...current.weekdays] } : {}) };
  const frequency = current === 'none' ? 'week' : current;
  return { frequency, interval: 1, weekdays: [weekday(startDate)], end: { type: 'never' } };
}

/** A rule can be confirmed when every part is in range and a weekly rule repeats on its start's weekday. */
export function validCustomRule(rule: CustomRepeat, startDate: string): boolean {
  if (!isFrequency(rule.frequency) || !inRange(rule.interval) || !isRealDate(startDate)) return false;
  if (rule.frequency === 'week') {
    const days = rule.weekdays ?? [];
    if (days.some((d) => !Number.isInteger(d) || d < 0 || d > 6) || !days.includes(weekday(startDate))) return false;
  }
  switch (rule.end.type) {
    case 'never':
      return true;
    case 'count':
      return inRange(rule.end.count);
    case 'date':
      return isRealDate(rule.end.date) && rule.end.date >= startDate;
    default:
      return false;
  }
}

const SIMPLE_TEXT = {
  none: 'repeat_never',
  day: 'repeat_daily',
  week: 'repeat_weekly',
  month: 'repeat_monthly',
  year: 'repeat_yearly',
} as const;

const UNIT_TEXT = {
  day: 'unit_day',
  week: 'unit_week',
  month: 'unit_month',
  year: 'unit_year',
} as const;

/** "Every 2 week(s) · Mon / Wed · After 10 times" and its Chinese form. */
export function customRuleText(rule: CustomRepeat, locale?: Locale): string {
  const parts = [
    calendarText(
      'repeat_every_n',
      { n: rule.interval, unit: calendarText(UNIT_TEXT[rule.frequency], {}, locale) },
      locale,
    ),
  ];
  if (rule.frequency === 'week' && rule.weekdays?.length) {
    const days = [...rule.weekdays].sort((a, b) => a - b);
    parts.push(days.map((d) => weekdayName(d, locale)).join(' / '));
  }
  if (rule.end.type === 'date') parts.push(calendarText('repeat_until', { date: rule.end.date }, locale));
  else if (rule.end.type === 'count') parts.push(calendarText('repeat_count', { count: rule.end.count }, locale));
  else parts.push(calendarText('repeat_never', {}, locale));
  return parts.join(' · ');
}

export function repeatText(repeat: Repeat, locale?: Locale): string {
  return typeof repeat === 'object' ? customRuleText(repeat, locale) : calendarText(SIMPLE_TEXT[repeat], {}, locale);
}

export const repeats = (repeat: Repeat) => repeat !== 'none';

// ---- RRULE -----------------------------------------------------------------------

const FREQ_NAMES: Record<Frequency, string> = { day: 'DAILY', week: 'WEEKLY', month: 'MONTHLY', year: 'YEARLY' };
const DAY_CODES = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];

/** The RRULE line of a repeat (no line end), or null for "none". Weekly rules list their days. */
export function rruleOf(repeat: Repeat, startDate: string): string | null {
  if (repeat === 'none') return null;
  const rule = typeof repeat === 'object' ? repeat : initialCustomRule(repeat, startDate);
  let text = `RRULE:FREQ=${FREQ_NAMES[rule.frequency]};INTERVAL=${rule.interval};WKST=MO`;
  if (rule.frequency === 'week') {
    const days = [...(rule.weekdays ?? [weekday(startDate)])].sort((a, b) => a - b);
    text += `;BYDAY=${days.map((d) => DAY_CODES[d]).join(',')}`;
  }
  if (rule.end.type === 'count') text += `;COUNT=${rule.end.count}`;
  if (rule.end.type === 'date') text += `;UNTIL=${rule.end.date.replaceAll('-', '')}`;
  return text;
}

/**
 * A repeat read from an RRULE text, or null for one these editors cannot show
 * (parts other than FREQ, INTERVAL, WKST, BYDAY without ordinals, COUNT and UNTIL).
 * A rule of one frequency with interval 1, no days and no end is a simple choice.
 */
export function repeatOfRRule(text: string): Repeat | null {
  const body = text.trim().replace(/^RRULE:/i, '');
  if (body === '') return null;
  const parts = new Map<string, string>();
  for (const part of body.split(';')) {
    const [key, value, extra] = part.split('=');
    if (!key || value === undefined || extra !== undefined || parts.has(key.toUpperCase())) return null;
    parts.set(key.toUpperCase(), value.toUpperCase());
  }
  const frequency = FREQUENCIES.find((f) => FREQ_NAMES[f] === parts.get('FREQ'));
  if (!frequency) return null;
  for (const key of parts.keys())
    if (!['FREQ', 'INTERVAL', 'WKST', 'BYDAY', 'COUNT', 'UNTIL'].includes(key)) return null;
  const interval = parts.has('INTERVAL') ? Number(parts.get('INTERVAL')) : 1;
  if (!inRange(interval)) return null;
  let weekdays: number[] | undefined;
  if (parts.has('BYDAY')) {
    if (frequency !== 'week') return null;
    weekdays = parts
      .get('BYDAY')!
      .split(',')
      .map((code) => DAY_CODES.indexOf(code));
    if (weekdays.some((d) => d < 0)) return null;
  }
  if (parts.has('COUNT') && parts.has('UNTIL')) return null;
  let end: RepeatEnd = { type: 'never' };
  if (parts.has('COUNT')) {
    const count = Number(parts.get('COUNT'));
    if (!inRange(count)) return null;
    end = { type: 'count', count };
  } else if (parts.has('UNTIL')) {
    const match = /^(\d{4})(\d{2})(\d{2})(T\d{6}Z?)?$/.exec(parts.get('UNTIL')!);
    if (!match) return null;
    const date = `${match[1]}-${match[2]}-${match[3]}`;
    if (!isRealDate(date)) return null;
    end = { type: 'date', date };
  }
  if (interval === 1 && !weekdays && end.type === 'never') return frequency;
  return { frequency, interval, ...(weekdays ? { weekdays } : {}), end };
}

/** A repeat value as an event or block carries it: a simple text, a custom rule, or an RRULE text. */
export function repeatOfValue(value: unknown): Repeat {
  if (value === null || value === undefined) return 'none';
  if (typeof value === 'string') {
    if ((SIMPLE_REPEATS as readonly string[]).includes(value)) return value as SimpleRepeat;
    return repeatOfRRule(value) ?? 'none';
  }
  if (typeof value !== 'object') return 'none';
  const rule = value as Partial<CustomRepeat> & { end?: Partial<RepeatEnd> & { date?: unknown; count?: unknown } };
  if (!isFrequency(rule.frequency)) return 'none';
  const end: RepeatEnd =
    rule.end?.type === 'date' && typeof rule.end.date === 'string'
      ? { type: 'date', date: rule.end.date }
      : rule.end?.type === 'count' && typeof rule.end.count === 'number'
        ? { type: 'count', count: rule.end.count }
        : { type: 'never' };
  return {
    frequency: rule.frequency,
    interval: typeof rule.interval === 'number' ? rule.interval : 1,
    ...(Array.isArray(rule.weekdays)
      ? { weekdays: rule.weekdays.filter((d): d is number => typeof d === 'number') }
      : {}),
    end,
  };
}
