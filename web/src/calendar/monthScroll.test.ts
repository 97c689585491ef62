import { describe, expect, it } from 'vitest';
import { weekStart } from './dates';
import { weekIndex } from './layout';
import {
  firstRowAt,
  focusedMonthAt,
  monthCanvas,
  monthFrameIn,
  needsNewCanvas,
  renderedRows,
  weekOfRow,
} from './monthScroll';
import { monthArrowTarget, type ArrowKey } from './monthKeys';

describe('the month canvas', () => {
  it('runs whole weeks from 20 years before to 20 years after the anchor year', () => {
    const canvas = monthCanvas('2027-02-10');
    expect(canvas.start).toBe('2007-01-01'); // a Monday
    expect(weekOfRow(canvas, canvas.weeks - 1)[0]).toBe(weekStart('2047-12-31'));
  });

  const frames: { date: string; rows: number; firstDay: string }[] = [
    { date: '2027-02-14', rows: 4, firstDay: '2027-02-01' }, // starts on a Monday, 28 days
    { date: '2026-03-31', rows: 6, firstDay: '2026-02-23' }, // starts on a Sunday, 31 days
    { date: '2026-12-01', rows: 5, firstDay: '2026-11-30' },
  ];
  it.each(frames)('frames the month of $date in $rows rows from $firstDay', ({ date, rows, firstDay }) => {
    const canvas = monthCanvas(date);
    const frame = monthFrameIn(canvas, date);
    expect(frame.rows).toBe(rows);
    expect(weekOfRow(canvas, frame.top)[0]).toBe(firstDay);
  });

  const jumps: { name: string; from: string; to: string; rebuild: boolean }[] = [
    { name: 'one year', from: '2026-12-16', to: '2027-12-16', rebuild: false },
    { name: 'twenty years ahead, near the edge', from: '2026-12-16', to: '2046-11-01', rebuild: true },
    { name: 'just inside the margin', from: '2026-12-16', to: '2046-09-01', rebuild: false },
    { name: 'outside the canvas', from: '2026-12-16', to: '2090-01-01', rebuild: true },
    { name: 'before the start', from: '2026-12-16', to: '2005-06-01', rebuild: true },
    { name: 'first weeks of the canvas', from: '2026-12-16', to: '2006-02-01', rebuild: true },
    { name: 'half a year into the canvas', from: '2026-12-16', to: '2006-06-01', rebuild: false },
  ];
  it.each(jumps)('a jump of $name rebuilds: $rebuild', ({ from, to, rebuild }) => {
    expect(needsNewCanvas(monthCanvas(from), to)).toBe(rebuild);
  });
});

describe('continuous month scrolling', () => {
  const canvas = monthCanvas('2026-06-15');
  const row = (date: string) => weekIndex(canvas.start, date);

  const scrolls: { name: string; scrollTop: number; rowHeight: number; rows: number; first: number; month: string }[] =
    [
      // June 2026 starts on a Monday: its frame is rows top … top + 4.
      {
        name: 'at June',
        scrollTop: row('2026-06-01') * 105,
        rowHeight: 105,
        rows: 5,
        first: row('2026-06-01'),
        month: '2026-06',
      },
      {
        name: 'half a row down rounds to the next row',
        scrollTop: (row('2026-06-01') + 0.5) * 105,
        rowHeight: 105,
        rows: 5,
        first: row('2026-06-01') + 1,
        month: '2026-06',
      },
      {
        name: 'a little less than half stays',
        scrollTop: (row('2026-06-01') + 0.49) * 105,
        rowHeight: 105,
        rows: 5,
        first: row('2026-06-01'),
        month: '2026-06',
      },
      // From the week of 29 June: 2 June days, then four July weeks.
      {
        name: 'into July',
        scrollTop: row('2026-06-29') * 105,
        rowHeight: 105,
        rows: 5,
        first: row('2026-06-29'),
        month: '2026-07',
      },
      // Rows 22 June … 20 July: June has 9 days, July 20.
      {
        name: 'June still visible, July owns more',
        scrollTop: row('2026-06-22') * 105,
        rowHeight: 105,
        rows: 5,
        first: row('2026-06-22'),
        month: '2026-07',
      },
      // Rows 25 May … 22 June (5 rows): May 7 days, June 28.
      {
        name: 'a May row above June',
        scrollTop: row('2026-05-25') * 105,
        rowHeight: 105,
        rows: 5,
        first: row('2026-05-25'),
        month: '2026-06',
      },
      // Row 28 Dec 2026 … : across the year's end, January owns the most.
      {
        name: 'across the new year',
        scrollTop: row('2026-12-28') * 80,
        rowHeight: 80,
        rows: 5,
        first: row('2026-12-28'),
        month: '2027-01',
      },
    ];
  it.each(scrolls)('$name', ({ scrollTop, rowHeight, rows, first, month }) => {
    const firstRow = firstRowAt(scrollTop, rowHeight);
    expect(firstRow).toBe(first);
    expect(focusedMonthAt(canvas, firstRow, rows)).toBe(month);
  });

  it('keeps June focused while June owns most of a June/July row set', () => {
    // Rows 1 June … 29 June (5 rows, last one 4 June and 3 July days): June owns 29 days.
    expect(focusedMonthAt(canvas, row('2026-06-01'), 5)).toBe('2026-06');
  });

  const ranges: { first: number; rows: number; from: number; to: number }[] = [
    { first: 100, rows: 5, from: 96, to: 109 },
    { first: 2, rows: 6, from: 0, to: 12 },
    { first: canvas.weeks - 3, rows: 4, from: canvas.weeks - 7, to: canvas.weeks - 1 },
  ];
  it.each(ranges)('rows $first (+$rows) render $from … $to', ({ first, rows, from, to }) => {
    expect(renderedRows(canvas, first, rows)).toEqual({ from, to });
  });
});

describe('arrow keys of the month view', () => {
  // Items per date (in the view's order); other dates are empty.
  const counts: Record<string, number> = {
    '2026-01-26': 1, // Mon
    '2026-01-28': 3, // Wed
    '2026-01-31': 2, // Sat
    '2026-02-04': 2, // Wed, next week
    '2026-02-25': 1, // Wed, three weeks on
    '2026-01-14': 4, // Wed, two weeks before
  };
  const countOf = (date: string) => counts[date] ?? 0;
  const cases: { name: string; key: ArrowKey; date: string; index: number; to: [string, number] | null }[] = [
    {
      name: 'right to the nearest day with items, index clamped',
      key: 'ArrowRight',
      date: '2026-01-28',
      index: 2,
      to: ['2026-01-31', 1],
    },
    {
      name: 'left keeps the position when it fits',
      key: 'ArrowLeft',
      date: '2026-01-31',
      index: 1,
      to: ['2026-01-28', 1],
    },
    { name: 'left stops at Monday', key: 'ArrowLeft', date: '2026-01-26', index: 0, to: null },
    { name: 'right stops at Sunday', key: 'ArrowRight', date: '2026-01-31', index: 0, to: null },
    { name: 'down within the list', key: 'ArrowDown', date: '2026-01-28', index: 0, to: ['2026-01-28', 1] },
    {
      name: 'down past the end crosses into February',
      key: 'ArrowDown',
      date: '2026-01-28',
      index: 2,
      to: ['2026-02-04', 0],
    },
    {
      name: 'down skips empty weeks across the month end',
      key: 'ArrowDown',
      date: '2026-02-04',
      index: 1,
      to: ['2026-02-25', 0],
    },
    {
      name: 'up past the start goes to the last item of the week before',
      key: 'ArrowUp',
      date: '2026-02-04',
      index: 0,
      to: ['2026-01-28', 2],
    },
    { name: 'up skips an empty week', key: 'ArrowUp', date: '2026-01-28', index: 0, to: ['2026-01-14', 3] },
    { name: 'up within the list', key: 'ArrowUp', date: '2026-01-14', index: 2, to: ['2026-01-14', 1] },
    { name: 'nothing further down', key: 'ArrowDown', date: '2026-02-25', index: 0, to: null },
  ];
  it.each(cases)('$name', ({ key, date, index, to }) => {
    const target = monthArrowTarget(key, { date, index }, countOf);
    expect(target && [target.date, target.index]).toEqual(to);
  });
});
