// Which rows of a long task list are drawn. Up to FULL_DRAW_LIMIT rows are all
// drawn, the first batch at once and the rest a batch per tick; longer lists
// draw only the rows in view plus a margin, and always the rows the user is
// working with (edited, selected, dragged, focused) so that they keep their
// state and focus while scrolled away.

export const FULL_DRAW_LIMIT = 500;
export const FIRST_BATCH = 40;
export const BATCH = 30;
export const ROW_ESTIMATE_PX = 32;
export const OVERSCAN_ROWS = 12;

/** How many rows are drawn after `ticks` ticks of progressive drawing. */
export function progressiveCount(total: number, ticks: number): number {
  return Math.min(total, FIRST_BATCH + BATCH * ticks);
}

export function isVirtual(total: number, limit: number = FULL_DRAW_LIMIT): boolean {
  return total > limit;
}

/** How a list is drawn: the task list's rules, or the project tree's (more than 60 rows of 44 pixels, no batches). */
export interface WindowRules {
  limit: number;
  estimatePx: number;
  progressive: boolean;
}

export const TASK_LIST_RULES: WindowRules = { limit: FULL_DRAW_LIMIT, estimatePx: ROW_ESTIMATE_PX, progressive: true };
export const PROJECT_TREE_RULES: WindowRules = { limit: 60, estimatePx: 44, progressive: false };

/** Top offset of every row and the total height, from measured heights or the estimate. */
export function rowOffsets(
  ids: readonly string[],
  measured: ReadonlyMap<string, number>,
  estimatePx: number = ROW_ESTIMATE_PX,
): number[] {
  const offsets = new Array<number>(ids.length + 1);
  offsets[0] = 0;
  for (let i = 0; i < ids.length; i += 1) offsets[i + 1] = offsets[i] + (measured.get(ids[i]) ?? estimatePx);
  return offsets;
}

/** The first index whose row ends below `y` (binary search over the offsets). */
function indexAt(offsets: readonly number[], y: number): number {
  let low = 0;
  let high = offsets.length - 2;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (offsets[mid + 1] <= y) low = mid + 1;
    else high = mid;
  }
  return Math.max(0, low);
}

/** The rows in view, [start, end), widened by the overscan on both sides. */
export function windowRange(
  offsets: readonly number[],
  scrollTop: number,
  viewportHeight: number,
  overscan: number = OVERSCAN_ROWS,
): { start: number; end: number } {
  const count = offsets.length - 1;
  if (count <= 0) return { start: 0, end: 0 };
  const first = indexAt(offsets, scrollTop);
  const last = indexAt(offsets, scrollTop + Math.max(0, viewportHeight - 1));
  return { start: Math.max(0, first - overscan), end: Math.min(count, last + 1 + overscan) };
}

/** The indexes to draw: the window plus the kept rows, in list order. */
export function drawnIndexes(
  ids: readonly string[],
  range: { start: number; end: number },
  keep: ReadonlySet<string>,
): number[] {
  const drawn: number[] = [];
  for (let i = 0; i < ids.length; i += 1) if ((i >= range.start && i < range.end) || keep.has(ids[i])) drawn.push(i);
  return drawn;
}

/** One drawn row, or the room of the undrawn rows before it. */
export type Slot = { kind: 'row'; index: number } | { kind: 'gap'; height: number; key: string };

/** Rows and gaps in order, so that each drawn row sits where it would in the full list. */
export function slots(drawn: readonly number[], offsets: readonly number[]): Slot[] {
  const out: Slot[] = [];
  let next = 0;
  for (const index of drawn) {
    if (index > next) out.push({ kind: 'gap', height: offsets[index] - offsets[next], key: `gap-${next}` });
    out.push({ kind: 'row', index });
    next = index + 1;
  }
  const count = offsets.length - 1;
  if (count > next) out.push({ kind: 'gap', height: offsets[count] - offsets[next], key: `gap-${next}` });
  return out;
}
