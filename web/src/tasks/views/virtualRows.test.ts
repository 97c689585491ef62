import { describe, expect, it } from 'vitest';
import { drawnIndexes, isVirtual, progressiveCount, rowOffsets, slots, windowRange } from './virtualRows';

const ids = (n: number) => Array.from({ length: n }, (_, i) => `t${i}`);

describe('drawing long task lists', () => {
  it.each([
    [500, false],
    [501, true],
    [0, false],
  ])('%i rows drawn virtually: %s', (count, virtual) => {
    expect(isVirtual(count)).toBe(virtual);
  });

  it.each([
    [500, 0, 40],
    [500, 1, 70],
    [500, 15, 490],
    [500, 16, 500],
    [25, 0, 25],
  ])('%i rows after %i ticks: %i drawn', (total, ticks, drawn) => {
    expect(progressiveCount(total, ticks)).toBe(drawn);
  });

  it('offsets use measured heights and the 32-pixel estimate for the rest', () => {
    expect(rowOffsets(['a', 'b', 'c'], new Map([['b', 50]]))).toEqual([0, 32, 82, 114]);
  });

  it.each([
    ['top of the list', 0, 320, { start: 0, end: 22 }],
    ['scrolled to row 100', 3200, 320, { start: 88, end: 122 }],
    ['half a row into row 100', 3216, 320, { start: 88, end: 123 }],
    ['the end of the list', 1000 * 32 - 320, 320, { start: 978, end: 1000 }],
  ])('window at the %s', (_name, scrollTop, height, range) => {
    expect(windowRange(rowOffsets(ids(1000), new Map()), scrollTop, height)).toEqual(range);
  });

  it('kept rows are drawn outside the window and gaps keep every row at its place', () => {
    const all = ids(1000);
    const offsets = rowOffsets(all, new Map([['t500', 64]]));
    const drawn = drawnIndexes(all, { start: 10, end: 20 }, new Set(['t500', 't999']));
    expect(drawn).toEqual([10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 500, 999]);
    const layout = slots(drawn, offsets);
    expect(layout[0]).toEqual({ kind: 'gap', height: 320, key: 'gap-0' });
    // The room between row 19 and row 500, and between row 500 (64 high) and row 999.
    expect(layout[11]).toEqual({ kind: 'gap', height: 480 * 32, key: 'gap-20' });
    expect(layout[13]).toEqual({ kind: 'gap', height: 498 * 32, key: 'gap-501' });
    const total = layout.reduce(
      (sum, s) => sum + (s.kind === 'gap' ? s.height : offsets[s.index + 1] - offsets[s.index]),
      0,
    );
    expect(total).toBe(offsets[1000]);
  });
});
