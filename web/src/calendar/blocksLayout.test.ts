import { describe, expect, it } from 'vitest';
import { awakeHours, blockPieces, cellFill, isAsleep, readSleep, sleepText, spanMinutes } from './blocksLayout';

describe('sleep hours', () => {
  it.each([
    [{ start: 23, end: 7 }, [23, 0, 6], [7, 22], 16, '23:00–07:00 · 16h awake'],
    [{ start: 1, end: 9 }, [1, 8], [0, 9], 16, '01:00–09:00 · 16h awake'],
    [{ start: 8, end: 8 }, [], [0, 8, 23], 24, 'No sleep hours'],
    [{ start: 22, end: 6 }, [22, 5], [6, 21], 16, '22:00–06:00 · 16h awake'],
    [{ start: 0, end: 1 }, [0], [1], 23, '00:00–01:00 · 23h awake'],
  ])('%j', (sleep, asleep, awake, hours, text) => {
    for (const h of asleep) expect(isAsleep(h, sleep)).toBe(true);
    for (const h of awake) expect(isAsleep(h, sleep)).toBe(false);
    expect(awakeHours(sleep)).toBe(hours);
    expect(sleepText(sleep)).toBe(text);
  });

  it('reads the stored range, else 23 to 7', () => {
    expect(readSleep({ start: 0, end: 6 })).toEqual({ start: 0, end: 6 });
    expect(readSleep({ start: 24, end: 6 })).toEqual({ start: 23, end: 7 });
    expect(readSleep(null)).toEqual({ start: 23, end: 7 });
  });
});

const item = (id: string, startMin: number, endMin: number) => ({ id, startMin, endMin });
const describePieces = (items: ReturnType<typeof item>[]) =>
  blockPieces(items).map(
    (p) => `${p.item.id} r${p.row} c${p.column}+${p.cells} l${p.lane}/${p.lanes}${p.titled ? ' T' : ''}`,
  );

describe('row pieces', () => {
  it.each([
    { name: 'within one row', items: [item('a', 540, 570)], pieces: ['a r9 c0+2 l0/1 T'] },
    { name: 'five minutes take a whole cell', items: [item('a', 545, 550)], pieces: ['a r9 c0+1 l0/1 T'] },
    {
      name: 'across rows, title on the longest piece',
      items: [item('a', 555, 660)],
      pieces: ['a r9 c1+3 l0/1', 'a r10 c0+4 l0/1 T'],
    },
    {
      name: 'equal pieces title the first',
      items: [item('a', 570, 630)],
      pieces: ['a r9 c2+2 l0/1 T', 'a r10 c0+2 l0/1'],
    },
    {
      name: 'overlaps share lanes per row',
      items: [item('a', 540, 600), item('b', 555, 585), item('c', 600, 615)],
      pieces: ['a r9 c0+4 l0/2 T', 'b r9 c1+2 l1/2 T', 'c r10 c0+1 l0/1 T'],
    },
    { name: 'ends at the day end', items: [item('a', 1425, 1440)], pieces: ['a r23 c3+1 l0/1 T'] },
  ])('$name', ({ items, pieces }) => {
    expect(describePieces(items)).toEqual(pieces);
  });
});

describe('cells', () => {
  it.each([
    [3, 7, { startMin: 45, endMin: 120 }],
    [7, 3, { startMin: 45, endMin: 120 }],
    [95, 95, { startMin: 1425, endMin: 1440 }],
  ])('a span from %i to %i', (a, b, span) => {
    expect(spanMinutes(a, b)).toEqual(span);
  });

  it.each([
    [36, '2026-12-15', 0, 1],
    [36, '2026-12-17', 1439, 0],
    [36, '2026-12-16', 555, 1],
    [36, '2026-12-16', 550, 2 / 3],
    [37, '2026-12-16', 560, 1 / 3],
    [38, '2026-12-16', 560, 0],
  ])('cell %i of %s at minute %i is filled %d', (cell, date, now, fill) => {
    expect(cellFill(cell, date, '2026-12-16', now)).toBeCloseTo(fill);
  });
});
