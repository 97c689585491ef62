import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Block } from '../workspace/records';
import { itemsByDay } from './items';
import { weekIndex } from './layout';
import { monthCanvas } from './monthScroll';
import { MonthView } from './MonthView';
import { addDays } from './dates';

const VIEW_HEIGHT = 500;

beforeEach(() => {
  // jsdom lays nothing out: give every element the height of the view.
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(VIEW_HEIGHT);
});
afterEach(cleanup);

const block = (id: string, date: string, startMin: number): Block => ({
  id,
  title: id,
  date,
  startMin,
  endMin: startMin + 30,
  category: 'focus',
  status: 'confirmed',
});

function renderMonth(anchor: string, blocks: Block[] = [], selectedId: string | null = null) {
  const first = addDays(anchor, -120);
  const dates = Array.from({ length: 240 }, (_, i) => addDays(first, i));
  const focus: [string, boolean][] = [];
  const selected: (string | null)[] = [];
  const props = {
    anchor,
    jump: 0,
    onFocusMonth: (date: string, settled: boolean) => focus.push([date, settled]),
    days: itemsByDay(blocks, [], dates, new Set()),
    zone: 'UTC',
    selectedId,
    selection: new Set(selectedId ? [selectedId] : []),
    onSelect: (id: string | null) => selected.push(id),
    onOpen: () => {},
    onOpenDay: () => {},
    onCreate: () => {},
    onMove: () => {},
  };
  const result = render(<MonthView {...props} />);
  return {
    focus,
    selected,
    rerender: (change: Partial<typeof props>) => result.rerender(<MonthView {...props} {...change} />),
  };
}

const scroller = () => screen.getByTestId('calendar-month-scroller');
const shownWeeks = () =>
  [...scroller().querySelectorAll<HTMLElement>('.calendar-month-row')].map((row) => row.dataset.week);

describe('the month scroller', () => {
  it('fills the view with the rows of the month and renders four more on each side', () => {
    renderMonth('2026-06-15'); // June 2026: 5 rows from Monday 1 June
    expect(scroller().dataset.rows).toBe('5');
    expect(scroller().dataset.focusedMonth).toBe('2026-06');
    const top = weekIndex(monthCanvas('2026-06-15').start, '2026-06-01');
    expect(scroller().scrollTop).toBe(top * 100);
    const weeks = shownWeeks();
    expect(weeks).toHaveLength(5 + 4 + 4 + 1);
    expect(weeks[0]).toBe('2026-05-04');
    expect(weeks[weeks.length - 1]).toBe('2026-08-03');
    const row = scroller().querySelector<HTMLElement>('[data-week="2026-06-01"]')!;
    expect(row.style.height).toBe('100px');
  });

  it('makes July the focused month once it owns most visible days, and reports it again when settled', () => {
    vi.useFakeTimers();
    try {
      const { focus } = renderMonth('2026-06-15');
      const canvas = monthCanvas('2026-06-15');
      // 22 June … 26 July: June 9 days, July 26.
      scroller().scrollTop = weekIndex(canvas.start, '2026-06-22') * 100 + 30;
      fireEvent.scroll(scroller());
      expect(scroller().dataset.focusedMonth).toBe('2026-07');
      expect(focus).toEqual([['2026-07-01', false]]);
      expect(shownWeeks()[0]).toBe('2026-05-25');
      act(() => {
        vi.advanceTimersByTime(160);
      });
      expect(focus).toEqual([
        ['2026-07-01', false],
        ['2026-07-01', true],
      ]);
      // Back to June and on again within the settle time: only the months passed are reported, no settle.
      scroller().scrollTop = weekIndex(canvas.start, '2026-06-01') * 100;
      fireEvent.scroll(scroller());
      expect(focus.at(-1)).toEqual(['2026-06-01', false]);
      scroller().scrollTop = weekIndex(canvas.start, '2026-06-22') * 100;
      fireEvent.scroll(scroller());
      act(() => {
        vi.advanceTimersByTime(160);
      });
      expect(focus.slice(2)).toEqual([
        ['2026-06-01', false],
        ['2026-07-01', false],
      ]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('re-centres on a jump and rebuilds the canvas only near its edge', () => {
    const { rerender, selected } = renderMonth('2026-06-15');
    rerender({ anchor: '2027-02-10', jump: 1 });
    expect(scroller().dataset.rows).toBe('4');
    expect(scroller().dataset.focusedMonth).toBe('2027-02');
    expect(scroller().scrollTop).toBe(weekIndex(monthCanvas('2026-06-15').start, '2027-02-01') * 125);
    expect(selected).toContain(null);
    rerender({ anchor: '2046-11-20', jump: 2 });
    expect(scroller().scrollTop).toBe(weekIndex(monthCanvas('2046-11-20').start, '2046-10-29') * 100);
  });
});

describe('arrow keys in the month view', () => {
  const blocks = [
    block('wed-a', '2026-01-28', 540),
    block('wed-b', '2026-01-28', 600),
    block('sat', '2026-01-31', 480),
    block('feb-wed', '2026-02-04', 540),
  ];
  const cases: { key: string; from: string; to: string | null }[] = [
    { key: 'ArrowRight', from: 'wed-b', to: 'sat' },
    { key: 'ArrowDown', from: 'wed-a', to: 'wed-b' },
    { key: 'ArrowDown', from: 'wed-b', to: 'feb-wed' },
    { key: 'ArrowUp', from: 'feb-wed', to: 'wed-b' },
    { key: 'ArrowLeft', from: 'wed-a', to: null },
  ];
  it.each(cases)('$key from $from selects $to', ({ key, from, to }) => {
    const { selected } = renderMonth('2026-01-15', blocks, from);
    fireEvent.keyDown(window, { key });
    expect(selected).toEqual(to ? [to] : []);
  });
});
