// Arrow keys of the month view: Left and Right move along the week row to the
// nearest day with items, Up and Down move within a day's list and past its
// ends to the nearest week with items in the same column.
import { addDays, weekday } from './dates';

export type ArrowKey = 'ArrowLeft' | 'ArrowRight' | 'ArrowUp' | 'ArrowDown';

export interface ListPosition {
  date: string;
  index: number;
}

/** Weeks searched at most for the next week with items in a column. */
const WEEK_SEARCH_LIMIT = 520;

/**
 * Where an arrow key moves the selection; null when there is nowhere to go.
 * `countOf` gives the number of items of a date in the view's order.
 */
export function monthArrowTarget(
  key: ArrowKey,
  from: ListPosition,
  countOf: (date: string) => number,
): ListPosition | null {
  if (key === 'ArrowLeft' || key === 'ArrowRight') {
    const column = (weekday(from.date) + 6) % 7; // Monday 0 … Sunday 6
    const direction = key === 'ArrowLeft' ? -1 : 1;
    for (let step = 1; column + direction * step >= 0 && column + direction * step <= 6; step++) {
      const date = addDays(from.date, direction * step);
      const count = countOf(date);
      if (count > 0) return { date, index: Math.min(from.index, count - 1) };
    }
    return null;
  }
  const down = key === 'ArrowDown';
  const count = countOf(from.date);
  if (down && from.index + 1 < count) return { date: from.date, index: from.index + 1 };
  if (!down && from.index > 0) return { date: from.date, index: from.index - 1 };
  for (let week = 1; week <= WEEK_SEARCH_LIMIT; week++) {
    const date = addDays(from.date, (down ? 7 : -7) * week);
    const found = countOf(date);
    if (found > 0) return { date, index: down ? 0 : found - 1 };
  }
  return null;
}
