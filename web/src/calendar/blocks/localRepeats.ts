// Local repeating blocks: a block with a repeat rule and no calendar shows on
// every date of its rule; a change to one occurrence detaches it, ends the
// series before it, or moves the whole series.
import { addDays, addMonths, daysBetween, weekday } from '../dates';
import type { Scope } from '../viewStore';
import { isCalendarBound, type TimeBlock } from './timeBlock';

export interface RepeatRule {
  frequency: 'day' | 'week' | 'month' | 'year';
  interval: number;
  weekdays?: number[];
  end: { type: 'never' } | { type: 'date'; date: string } | { type: 'count'; count: number };
}

const OCCURRENCE_MARK = ':repeat:';
// Enough for a daily series over several years of shown range.
const MOST_OCCURRENCES = 5000;

/** The rule of a repeat value; null for none. A simple frequency repeats every period on the start's day. */
export function repeatRule(repeat: unknown, startDate: string): RepeatRule | null {
  if (repeat === 'day' || repeat === 'week' || repeat === 'month' || repeat === 'year') {
    return {
      frequency: repeat,
      interval: 1,
      ...(repeat === 'week' ? { weekdays: [weekday(startDate)] } : {}),
      end: { type: 'never' },
    };
  }
  if (typeof repeat !== 'object' || repeat === null || Array.isArray(repeat)) return null;
  const rule = repeat as RepeatRule;
  if (!['day', 'week', 'month', 'year'].includes(rule.frequency)) return null;
  return { ...rule, interval: Math.max(1, Math.floor(rule.interval || 1)), end: rule.end ?? { type: 'never' } };
}

export const isLocalSeries = (block: TimeBlock) =>
  !isCalendarBound(block) && repeatRule(block.repeat, block.date) !== null;

/** The dates of a rule from its start, up to and including `until`. */
export function ruleDates(rule: RepeatRule, start: string, until: string): string[] {
  const dates: string[] = [];
  const last = rule.end.type === 'date' && rule.end.date < until ? rule.end.date : until;
  const limit = rule.end.type === 'count' ? rule.end.count : MOST_OCCURRENCES;
  const push = (date: string) => {
    if (date >= start && date <= last && dates.length < limit) dates.push(date);
  };
  for (let period = 0; dates.length < limit; period++) {
    let first: string;
    if (rule.frequency === 'day') first = addDays(start, period * rule.interval);
    else if (rule.frequency === 'week')
      first = addDays(start, -((weekday(start) + 6) % 7) + period * 7 * rule.interval);
    else first = addMonths(start, period * rule.interval * (rule.frequency === 'year' ? 12 : 1));
    if (first > last) break;
    if (rule.frequency === 'week') {
      const days = [...new Set(rule.weekdays ?? [weekday(start)])].sort((a, b) => ((a + 6) % 7) - ((b + 6) % 7));
      for (const day of days) push(addDays(first, (day + 6) % 7));
    } else if (rule.frequency === 'day' || first.slice(8) === start.slice(8)) {
      // A month without the start's day has no occurrence.
      push(first);
    }
  }
  return dates;
}

export const occurrenceId = (seriesId: string, date: string) => `${seriesId}${OCCURRENCE_MARK}${date}`;

export function parseOccurrenceId(id: string): { seriesId: string; date: string } | null {
  const at = id.lastIndexOf(OCCURRENCE_MARK);
  if (at < 0) return null;
  return { seriesId: id.slice(0, at), date: id.slice(at + OCCURRENCE_MARK.length) };
}

/** The blocks as shown from `from` to `to`: local series replaced by their occurrences, others unchanged. */
export function expandLocalRepeats(blocks: readonly TimeBlock[], from: string, to: string): TimeBlock[] {
  const shown: TimeBlock[] = [];
  for (const block of blocks) {
    const rule = isLocalSeries(block) ? repeatRule(block.repeat, block.date) : null;
    if (!rule) {
      shown.push(block);
      continue;
    }
    const excluded = new Set(block.excludedDates ?? []);
    for (const date of ruleDates(rule, block.date, to)) {
      if (date < from || excluded.has(date)) continue;
      shown.push({ ...block, id: occurrenceId(block.id, date), date, localSeriesId: block.id });
    }
  }
  return shown;
}

export interface OccurrenceChange {
  date: string;
  startMin: number;
  endMin: number;
}

const shiftWeekdays = (days: number[] | undefined, shift: number) => days?.map((day) => (((day + shift) % 7) + 7) % 7);

function shiftedRule(rule: RepeatRule, dayShift: number): RepeatRule {
  return {
    ...rule,
    ...(rule.weekdays ? { weekdays: shiftWeekdays(rule.weekdays, dayShift) } : {}),
    end: rule.end.type === 'date' ? { type: 'date', date: addDays(rule.end.date, dayShift) } : rule.end,
  };
}

/**
 * The series and the blocks that replace it after changing its occurrence on `date`:
 * "this" detaches a copy, "following" ends the series the day before and starts a new one,
 * "all" moves the whole series by the same days.
 */
export function splitSeries(
  series: TimeBlock,
  date: string,
  scope: Scope,
  change: OccurrenceChange,
  newId: () => string,
): { series: TimeBlock | null; added: TimeBlock[] } {
  const rule = repeatRule(series.repeat, series.date);
  if (!rule) throw new Error('not a repeating block');
  const dayShift = daysBetween(date, change.date);
  const times = { startMin: change.startMin, endMin: change.endMin };
  if (scope === 'this') {
    const copy: TimeBlock = { ...series, id: newId(), date: change.date, ...times, repeat: 'none' };
    delete copy.excludedDates;
    delete copy.localSeriesId;
    return { series: { ...series, excludedDates: [...(series.excludedDates ?? []), date] }, added: [copy] };
  }
  if (scope === 'all') {
    return {
      series: {
        ...series,
        date: addDays(series.date, dayShift),
        ...times,
        repeat: shiftedRule(rule, dayShift),
        ...(series.excludedDates ? { excludedDates: series.excludedDates.map((d) => addDays(d, dayShift)) } : {}),
      },
      added: [],
    };
  }
  if (date <= series.date) throw new Error('"following" needs an occurrence after the first');
  const before = ruleDates(rule, series.date, addDays(date, -1)).length;
  const end: RepeatRule['end'] =
    rule.end.type === 'count' ? { type: 'count', count: Math.max(1, rule.end.count - before) } : rule.end;
  const following: TimeBlock = {
    ...series,
    id: newId(),
    date: change.date,
    ...times,
    repeat: shiftedRule({ ...rule, end }, dayShift),
    excludedDates: (series.excludedDates ?? []).filter((d) => d > date).map((d) => addDays(d, dayShift)),
  };
  const ended: TimeBlock = {
    ...series,
    repeat: { ...rule, end: { type: 'date', date: addDays(date, -1) } },
    excludedDates: (series.excludedDates ?? []).filter((d) => d < date),
  };
  return { series: ended, added: [following] };
}

/**
 * The series after deleting its occurrence on `date`: "this" excludes the
 * date, "following" ends the series the day before, "all" removes it (null).
 */
export function removeFromSeries(series: TimeBlock, date: string, scope: Scope): TimeBlock | null {
  const rule = repeatRule(series.repeat, series.date);
  if (!rule) throw new Error('not a repeating block');
  if (scope === 'all') return null;
  if (scope === 'this') return { ...series, excludedDates: [...(series.excludedDates ?? []), date] };
  if (date <= series.date) throw new Error('"following" needs an occurrence after the first');
  return {
    ...series,
    repeat: { ...rule, end: { type: 'date', date: addDays(date, -1) } },
    excludedDates: (series.excludedDates ?? []).filter((d) => d < date),
  };
}
