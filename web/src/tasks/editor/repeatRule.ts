// The repeat rule of a task kept in Apple Reminders, as the editor offers it: one standard
// frequency with an interval and an end. Rules the editor cannot show (several rules, or day,
// month, week, year-day or position lists) are "custom" and stay exactly as imported until the
// user picks a standard frequency.

export type RepeatFrequency = 'daily' | 'weekly' | 'monthly' | 'yearly';
export type RepeatChoice = 'none' | RepeatFrequency | 'custom';
export const REPEAT_FREQUENCIES: readonly RepeatFrequency[] = ['daily', 'weekly', 'monthly', 'yearly'];

/** One rule in its stored form (the reminders store's record). */
export interface RepeatRule {
  frequency: string;
  interval: number;
  end?: { until: string } | { count: number };
  [list: string]: unknown;
}

export type RepeatEnd = { kind: 'never' } | { kind: 'count'; count: number } | { kind: 'until'; date: string };

export const MAX_REPEAT_NUMBER = 10000;
export const DEFAULT_REPEAT_COUNT = 10;

const ADVANCED_LISTS = ['daysOfWeek', 'daysOfMonth', 'monthsOfYear', 'weeksOfYear', 'daysOfYear', 'setPositions'];

function isFrequency(value: unknown): value is RepeatFrequency {
  return typeof value === 'string' && (REPEAT_FREQUENCIES as readonly string[]).includes(value);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The one standard rule the editor can show, or undefined. */
export function standardRule(rules: unknown): RepeatRule | undefined {
  if (!Array.isArray(rules) || rules.length !== 1 || !isRecord(rules[0])) return undefined;
  const rule = rules[0];
  if (!isFrequency(rule.frequency)) return undefined;
  if (ADVANCED_LISTS.some((key) => Array.isArray(rule[key]) && (rule[key] as unknown[]).length > 0)) return undefined;
  return rule as RepeatRule;
}

export function repeatChoiceOf(rules: unknown): RepeatChoice {
  if (rules === undefined || rules === null || (Array.isArray(rules) && rules.length === 0)) return 'none';
  const rule = standardRule(rules);
  return rule ? (rule.frequency as RepeatFrequency) : 'custom';
}

/** A refused choice says why: a frequency needs a due date. */
export type RepeatChange = { ok: true; rules: unknown } | { ok: false; reason: 'needs-due' };

/** The rules after choosing a frequency; a frequency needs a due date. Choosing the current one changes nothing. */
export function chooseRepeat(rules: unknown, choice: RepeatChoice, due: string | null | undefined): RepeatChange {
  if (choice === repeatChoiceOf(rules)) return { ok: true, rules };
  if (choice === 'custom') return { ok: true, rules };
  if (choice === 'none') return { ok: true, rules: [] };
  if (!due) return { ok: false, reason: 'needs-due' };
  return { ok: true, rules: [{ frequency: choice, interval: 1 }] };
}

function wholeNumberInRange(value: number): boolean {
  return Number.isInteger(value) && value >= 1 && value <= MAX_REPEAT_NUMBER;
}

/** The standard rule with a new interval; undefined when the value is not a whole number from 1 to 10000. */
export function withInterval(rule: RepeatRule, interval: number): RepeatRule[] | undefined {
  if (!wholeNumberInRange(interval)) return undefined;
  return [{ ...rule, interval }];
}

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

function localDay(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** The end as the editor shows it; an end date is the local day of the stored time. */
export function repeatEndOf(rule: RepeatRule): RepeatEnd {
  const end: unknown = rule.end;
  if (isRecord(end) && typeof end.count === 'number') return { kind: 'count', count: end.count };
  if (isRecord(end) && typeof end.until === 'string') {
    const at = new Date(end.until);
    if (!Number.isNaN(at.getTime())) return { kind: 'until', date: localDay(at) };
  }
  return { kind: 'never' };
}

/** That day at 23:59:59 local time, as an ISO time. */
export function endOfLocalDay(date: string): string {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(y, m - 1, d, 23, 59, 59).toISOString();
}

/**
 * The standard rule with a new end. A count is a whole number from 1 to 10000; an end date may not
 * lie before the due date's day. Undefined when the end is refused.
 */
export function withEnd(rule: RepeatRule, end: RepeatEnd, due: string | null | undefined): RepeatRule[] | undefined {
  const next: RepeatRule = { ...rule };
  delete next.end;
  if (end.kind === 'count') {
    if (!wholeNumberInRange(end.count)) return undefined;
    next.end = { count: end.count };
  } else if (end.kind === 'until') {
    if (!/^\d{4}-\d{2}-\d{2}$/.test(end.date)) return undefined;
    if (due && end.date < due.slice(0, 10)) return undefined;
    next.end = { until: endOfLocalDay(end.date) };
  }
  return [next];
}

/** The end a newly picked kind starts with: 10 repeats, or the due date's day. */
export function startingEnd(kind: RepeatEnd['kind'], due: string | null | undefined): RepeatEnd | undefined {
  if (kind === 'never') return { kind };
  if (kind === 'count') return { kind, count: DEFAULT_REPEAT_COUNT };
  const day = due?.slice(0, 10);
  return day ? { kind, date: day } : undefined;
}
