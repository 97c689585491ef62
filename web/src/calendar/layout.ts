// Geometry of the calendar views: which lane an item goes to, how overlapping
// items share a day column, where a card sits, and the month view's rows.
import { DAY_MINUTES, addDays, daysBetween, monthCells, monthOf, weekStart } from './dates';

export const MINUTE_STEP = 15;
export const HEADER_ROW_PX = 60;
export const hourHeight = (density: string) => (density === 'compact' ? 72 : 112);

export interface Span {
  id: string;
  startMin: number;
  endMin: number;
}

export interface Placement {
  column: number;
  columns: number;
}

/** Overlapping items of one day side by side: clusters of overlapping items share their column count. */
export function layoutOverlaps(items: readonly Span[]): Map<string, Placement> {
  const sorted = [...items].sort((a, b) => a.startMin - b.startMin || b.endMin - a.endMin || a.id.localeCompare(b.id));
  const result = new Map<string, Placement>();
  let cluster: { id: string; column: number }[] = [];
  let columnEnds: number[] = [];
  let clusterEnd = -Infinity;
  const closeCluster = () => {
    const columns = Math.max(1, columnEnds.length);
    for (const entry of cluster) result.set(entry.id, { column: entry.column, columns });
    cluster = [];
    columnEnds = [];
  };
  for (const item of sorted) {
    if (item.startMin >= clusterEnd) {
      closeCluster();
      clusterEnd = -Infinity;
    }
    let column = columnEnds.findIndex((end) => end <= item.startMin);
    if (column < 0) {
      column = columnEnds.length;
      columnEnds.push(item.endMin);
    } else columnEnds[column] = item.endMin;
    cluster.push({ id: item.id, column });
    clusterEnd = Math.max(clusterEnd, item.endMin);
  }
  closeCluster();
  return result;
}

/** Provider events that end at or before the day's start, or begin at its end, sit in the all-day row. */
export function inAllDayLane(item: { allDay: boolean; startMin: number; endMin: number }): boolean {
  return item.allDay || item.endMin <= 0 || item.startMin >= DAY_MINUTES;
}

export interface CardBox {
  top: number;
  height: number;
  leftPercent: number;
  widthPercent: number;
  zIndex: number;
}

export function cardBox(item: { startMin: number; endMin: number }, placement: Placement, hourPx: number): CardBox {
  const px = (minutes: number) => (minutes / 60) * hourPx;
  const start = Math.max(0, item.startMin);
  const end = Math.min(DAY_MINUTES, item.endMin);
  return {
    top: px(start) + 1,
    height: Math.max(px(MINUTE_STEP) - 1, px(end) - px(start) - 1),
    leftPercent: (placement.column / placement.columns) * 100,
    widthPercent: 100 / placement.columns,
    zIndex: placement.column + 1,
  };
}

/** The minute under a pointer in a day column, snapped to the step. */
export function snappedMinute(offsetY: number, hourPx: number, latest = DAY_MINUTES - MINUTE_STEP): number {
  const minutes = Math.round(((offsetY / hourPx) * 60) / MINUTE_STEP) * MINUTE_STEP;
  return Math.min(latest, Math.max(0, minutes));
}

/** Where a moved item lands: same length, kept inside the day. */
export function moveTarget(item: { startMin: number; endMin: number }, startMin: number) {
  const duration = Math.max(MINUTE_STEP, item.endMin - item.startMin);
  const start = Math.min(DAY_MINUTES - duration, Math.max(0, startMin));
  return { startMin: start, endMin: start + duration };
}

// ---- month view -------------------------------------------------------------------

export const monthRows = (date: string) => monthCells(date).length / 7;

/** Chip slots of a month cell of height h: all items when they fit, else some plus the "more" line. */
export function chipSlots(rowHeight: number): { all: number; withMore: number } {
  const t = rowHeight - 45;
  return { all: Math.max(0, Math.floor((t + 2) / 20)), withMore: Math.max(0, Math.floor((t - 16) / 20)) };
}

/** The weeks of the month's frame: from the Monday on or before the 1st, `monthRows` weeks. */
export function monthFrame(date: string): string[][] {
  const first = weekStart(`${monthOf(date)}-01`);
  return Array.from({ length: monthRows(date) }, (_, row) =>
    Array.from({ length: 7 }, (_, day) => addDays(first, row * 7 + day)),
  );
}

/** The month that owns the most of the given dates (the first month seen wins ties). */
export function owningMonth(dates: readonly string[]): string {
  const counts = new Map<string, number>();
  let best = dates.length ? monthOf(dates[0]) : '';
  for (const date of dates) counts.set(monthOf(date), (counts.get(monthOf(date)) ?? 0) + 1);
  for (const [month, count] of counts) if (count > (counts.get(best) ?? 0)) best = month;
  return best;
}

export const weekIndex = (canvasStart: string, date: string) => Math.floor(daysBetween(canvasStart, date) / 7);
