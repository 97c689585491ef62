// The blocks layout of a day: 24 rows of four quarter-hour cells, items cut
// into one piece per row and stacked in lanes where they overlap, and the
// sleep hours that are drawn dimmed.
import { DAY_MINUTES } from './dates';
import { layoutOverlaps } from './layout';
import { calendarText } from './texts';

export const CELL_MINUTES = 15;
export const CELLS_PER_ROW = 4;
export const CELL_COUNT = DAY_MINUTES / CELL_MINUTES;

export interface SleepRange {
  start: number;
  end: number;
}

export const DEFAULT_SLEEP: SleepRange = { start: 23, end: 7 };

export function readSleep(value: unknown): SleepRange {
  const v = value as Partial<SleepRange> | null;
  const hour = (h: unknown) => typeof h === 'number' && Number.isInteger(h) && h >= 0 && h <= 23;
  return v && hour(v.start) && hour(v.end) ? { start: v.start!, end: v.end! } : DEFAULT_SLEEP;
}

export function isAsleep(hour: number, { start, end }: SleepRange): boolean {
  if (start < end) return hour >= start && hour < end;
  if (start > end) return hour >= start || hour < end;
  return false;
}

export const awakeHours = (sleep: SleepRange) =>
  Array.from({ length: 24 }, (_, h) => h).filter((h) => !isAsleep(h, sleep)).length;

const hourLabel = (h: number) => `${String(h).padStart(2, '0')}:00`;
export const SLEEP_HOUR_LABELS = Array.from({ length: 24 }, (_, h) => hourLabel(h));

export function sleepText(sleep: SleepRange): string {
  if (sleep.start === sleep.end) return calendarText('sleep_none');
  return `${hourLabel(sleep.start)}–${hourLabel(sleep.end)} · ${calendarText('sleep_awake', { hours: awakeHours(sleep) })}`;
}

export interface BlockPiece<T> {
  key: string;
  item: T;
  row: number;
  /** First cell of the row this piece covers, 0–3, and how many cells. */
  column: number;
  cells: number;
  lane: number;
  lanes: number;
  /** The item's title is drawn on its longest piece only. */
  titled: boolean;
}

/** Cuts each item into row pieces and lays the pieces of a row out in lanes. */
export function blockPieces<T extends { id: string; startMin: number; endMin: number }>(items: readonly T[]) {
  const pieces: BlockPiece<T>[] = [];
  for (const item of items) {
    const first = Math.floor(item.startMin / CELL_MINUTES);
    const end = Math.min(CELL_COUNT, Math.max(first + 1, Math.ceil(item.endMin / CELL_MINUTES)));
    const own: BlockPiece<T>[] = [];
    for (let row = Math.floor(first / CELLS_PER_ROW); row * CELLS_PER_ROW < end; row++) {
      const from = Math.max(first, row * CELLS_PER_ROW);
      const to = Math.min(end, (row + 1) * CELLS_PER_ROW);
      own.push({
        key: `${item.id}@${row}`,
        item,
        row,
        column: from - row * CELLS_PER_ROW,
        cells: to - from,
        lane: 0,
        lanes: 1,
        titled: false,
      });
    }
    const longest = own.reduce((best, piece) => (piece.cells > best.cells ? piece : best), own[0]);
    if (longest) longest.titled = true;
    pieces.push(...own);
  }
  const byRow = new Map<number, BlockPiece<T>[]>();
  for (const piece of pieces) byRow.set(piece.row, [...(byRow.get(piece.row) ?? []), piece]);
  for (const rowPieces of byRow.values()) {
    const lanes = layoutOverlaps(rowPieces.map((p) => ({ id: p.key, startMin: p.column, endMin: p.column + p.cells })));
    for (const piece of rowPieces) {
      const placement = lanes.get(piece.key)!;
      piece.lane = placement.column;
      piece.lanes = placement.columns;
    }
  }
  return pieces;
}

/** The span a drag over cells selects: lower to higher cell, as minutes. */
export function spanMinutes(a: number, b: number): { startMin: number; endMin: number } {
  const first = Math.min(a, b);
  const last = Math.max(a, b);
  return { startMin: first * CELL_MINUTES, endMin: (last + 1) * CELL_MINUTES };
}

/** How much of a cell is filled: past cells of today and every cell of past days fully, the current cell by its elapsed part. */
export function cellFill(cell: number, date: string, today: string, nowMinutes: number): number {
  if (date < today) return 1;
  if (date > today) return 0;
  const start = cell * CELL_MINUTES;
  if (nowMinutes >= start + CELL_MINUTES) return 1;
  if (nowMinutes <= start) return 0;
  return (nowMinutes - start) / CELL_MINUTES;
}
