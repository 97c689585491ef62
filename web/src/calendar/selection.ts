// Moving the selection with the keyboard: Tab through the items in the order
// of the days, and the arrow keys within a day and across days.
import type { DayItems, ViewItem } from './items';

/** The selection that counts: the multiple selection when it holds more than one id, else the selected id. */
export function effectiveSelection(selectedId: string | null, selectedIds: readonly string[]): string[] {
  if (selectedIds.length > 1) return [...selectedIds];
  return selectedId ? [selectedId] : [];
}

/** A day's items as the keys walk them: all-day items, then timed items by start and end. */
export function dayList(day: DayItems | undefined): ViewItem[] {
  if (!day) return [];
  const timed = [...day.timed].sort((a, b) => a.startMin - b.startMin || a.endMin - b.endMin);
  return [...day.allDay, ...timed];
}

/** Tab and Shift-Tab: the next or previous item over all days; from nothing the first or last; past the end nothing. */
export function tabTarget(
  dates: readonly string[],
  days: ReadonlyMap<string, DayItems>,
  current: string | null,
  backwards: boolean,
): string | null {
  const order = dates.flatMap((date) => dayList(days.get(date))).map((item) => item.id);
  if (order.length === 0) return null;
  const index = current === null ? -1 : order.indexOf(current);
  if (index < 0) return backwards ? order[order.length - 1] : order[0];
  return order[index + (backwards ? -1 : 1)] ?? null;
}

/** Minutes two items share; two all-day items count 1, an all-day and a timed item 0. */
export function overlapMinutes(a: ViewItem, b: ViewItem): number {
  if (a.allDay || b.allDay) return a.allDay && b.allDay ? 1 : 0;
  return Math.max(0, Math.min(a.endMin, b.endMin) - Math.max(a.startMin, b.startMin));
}

export type ArrowKey = 'ArrowUp' | 'ArrowDown' | 'ArrowLeft' | 'ArrowRight';

/**
 * The item an arrow key selects in the time grid. With nothing selected, Up and
 * Down take the last or first item of today (when shown) or of the first day.
 * Up and Down walk the day's list; Left and Right look at the days in that
 * direction and take, in the first one with items, the item overlapping the
 * current one most (the first of equals).
 */
export function arrowTarget(
  dates: readonly string[],
  days: ReadonlyMap<string, DayItems>,
  current: string | null,
  key: ArrowKey,
  today: string,
): string | null {
  const lists = dates.map((date) => dayList(days.get(date)));
  const dayIndex = current === null ? -1 : lists.findIndex((list) => list.some((item) => item.id === current));
  if (dayIndex < 0) {
    if (key !== 'ArrowUp' && key !== 'ArrowDown') return null;
    const start = dates.includes(today) ? dates.indexOf(today) : 0;
    const list = lists[start] ?? [];
    const item = key === 'ArrowDown' ? list[0] : list[list.length - 1];
    return item?.id ?? null;
  }
  const list = lists[dayIndex];
  const index = list.findIndex((item) => item.id === current);
  if (key === 'ArrowUp') return list[index - 1]?.id ?? current;
  if (key === 'ArrowDown') return list[index + 1]?.id ?? current;
  const step = key === 'ArrowLeft' ? -1 : 1;
  const from = list[index];
  for (let day = dayIndex + step; day >= 0 && day < lists.length; day += step) {
    const candidates = lists[day];
    if (candidates.length === 0) continue;
    let best = candidates[0];
    for (const candidate of candidates)
      if (overlapMinutes(from, candidate) > overlapMinutes(from, best)) best = candidate;
    return best.id;
  }
  return current;
}
