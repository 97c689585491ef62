// Which instants a view loads: a day, a week, or eleven months widened to whole weeks.
import { addDays, addMonths, instantOf, monthOf, weekStart, type CalendarView } from './dates';

export interface LoadRange {
  start: string;
  end: string;
}

export function loadedRange(readAnchor: string, view: CalendarView, zone: string): LoadRange {
  let first: string;
  let last: string; // exclusive
  if (view === 'day') {
    first = readAnchor;
    last = addDays(readAnchor, 1);
  } else if (view === 'week') {
    first = weekStart(readAnchor);
    last = addDays(first, 7);
  } else {
    first = weekStart(`${monthOf(addMonths(readAnchor, -5))}-01`);
    const afterLast = `${monthOf(addMonths(readAnchor, 6))}-01`;
    const lastDay = addDays(afterLast, -1);
    last = addDays(weekStart(lastDay), 7);
  }
  return {
    start: new Date(instantOf(first, 0, zone)).toISOString(),
    end: new Date(instantOf(last, 0, zone)).toISOString(),
  };
}

/** A settled month scroll moves the loaded range only three or more months away. */
export function followMonthReadAnchor(readAnchor: string, date: string): string {
  const index = (d: string) => Number(d.slice(0, 4)) * 12 + Number(d.slice(5, 7));
  return Math.abs(index(date) - index(readAnchor)) >= 3 ? date : readAnchor;
}
