// The month view's continuous scroller: a canvas of whole weeks forty years
// wide around the anchor, the frame of the focused month (its row count and
// first week), which rows exist in the page, and which month the visible rows
// belong to.
import { addDays, monthOf, weekStart } from './dates';
import { monthRows, owningMonth, weekIndex } from './layout';

export interface MonthCanvas {
  /** The Monday on or before 1 January of the anchor's year − 20. */
  start: string;
  weeks: number;
}

const CANVAS_YEARS = 20;
const RECENTRE_MARGIN_WEEKS = 12;
export const OVERSCAN_ROWS = 4;

export function monthCanvas(anchor: string): MonthCanvas {
  const year = Number(anchor.slice(0, 4));
  const start = weekStart(`${String(year - CANVAS_YEARS).padStart(4, '0')}-01-01`);
  const lastMonday = weekStart(`${String(year + CANVAS_YEARS).padStart(4, '0')}-12-31`);
  return { start, weeks: weekIndex(start, lastMonday) + 1 };
}

/** A jump to this date needs a new canvas: it lies within twelve weeks of an edge, or outside. */
export function needsNewCanvas(canvas: MonthCanvas, date: string): boolean {
  const index = weekIndex(canvas.start, date);
  return index < RECENTRE_MARGIN_WEEKS || index > canvas.weeks - RECENTRE_MARGIN_WEEKS;
}

export interface MonthFrame {
  month: string;
  rows: number;
  /** Week index of the month's 1st. */
  top: number;
}

export function monthFrameIn(canvas: MonthCanvas, date: string): MonthFrame {
  const month = monthOf(date);
  return { month, rows: monthRows(date), top: weekIndex(canvas.start, `${month}-01`) };
}

/** The week rows that exist in the page: four above and below the visible ones, inside the canvas. */
export function renderedRows(canvas: MonthCanvas, firstRow: number, rows: number): { from: number; to: number } {
  return {
    from: Math.max(0, firstRow - OVERSCAN_ROWS),
    to: Math.min(canvas.weeks - 1, firstRow + rows + OVERSCAN_ROWS),
  };
}

export const firstRowAt = (scrollTop: number, rowHeight: number) => Math.round(scrollTop / rowHeight);

export const weekOfRow = (canvas: MonthCanvas, row: number) =>
  Array.from({ length: 7 }, (_, day) => addDays(canvas.start, row * 7 + day));

/** The month owning most of the days of the visible rows (the first visible day's month wins ties). */
export function focusedMonthAt(canvas: MonthCanvas, firstRow: number, rows: number): string {
  const dates: string[] = [];
  for (let row = firstRow; row < firstRow + rows; row++) dates.push(...weekOfRow(canvas, row));
  return owningMonth(dates);
}
