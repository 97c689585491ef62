// Dragging a card while the page scrolls or resizes: the scroll and resize
// handlers read no layout, and the drag still lands where the pointer is on
// the moved grid.
import { act, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DayItems, ViewItem } from './items';
import { TimeGrid, type MoveResult } from './TimeGrid';

const DATES = ['2026-12-14', '2026-12-15'];
const COLUMN_WIDTH = 100;
const HOUR_PX = 60; // one pixel a minute

const item: ViewItem = {
  id: 'ev-1',
  kind: 'external',
  title: 'Planning',
  date: DATES[0],
  startMin: 540,
  endMin: 600,
  allDay: false,
  color: '#3a6fd8',
  movable: true,
};

// jsdom lays nothing out: day columns and cards get boxes from their data and
// from where the grid is scrolled to; every read is counted.
function fakeLayout() {
  const layout = { gridTop: 0, reads: 0 };
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    layout.reads += 1;
    const column = this.closest<HTMLElement>('[data-testid="calendar-day-column"]');
    const left = column ? DATES.indexOf(column.dataset.date ?? '') * COLUMN_WIDTH : 0;
    const top = layout.gridTop + (this.dataset.testid === 'calendar-card' ? Number(this.dataset.start) : 0);
    const height =
      this.dataset.testid === 'calendar-card' ? Number(this.dataset.end) - Number(this.dataset.start) : 1440;
    return DOMRect.fromRect({ x: left, y: top, width: COLUMN_WIDTH, height });
  });
  return layout;
}

const pointer = (type: string, x: number, y: number) =>
  new MouseEvent(type, { bubbles: true, cancelable: true, button: 0, clientX: x, clientY: y });

afterEach(() => vi.restoreAllMocks());

describe('time grid drag across a scroll or resize', () => {
  it.each([
    { event: 'scroll', target: () => document.querySelector('[data-testid="calendar-grid-scroller"]')! },
    { event: 'resize', target: () => window },
  ])('a $event during a drag reads no layout; the next move measures the grid again', ({ event, target }) => {
    const layout = fakeLayout();
    const moves: MoveResult[] = [];
    const days = new Map<string, DayItems>([
      [DATES[0], { allDay: [], timed: [item] }],
      [DATES[1], { allDay: [], timed: [] }],
    ]);
    const { container } = render(
      <TimeGrid
        dates={DATES}
        days={days}
        hourPx={HOUR_PX}
        zone="UTC"
        selectedId={null}
        selection={new Set()}
        onSelect={() => {}}
        onOpen={() => {}}
        onCreate={() => {}}
        onMove={(_, to) => moves.push(to)}
      />,
    );
    const card = container.querySelector<HTMLElement>('[data-item-id="ev-1"]')!;

    // Grab the card 30 px below its top and move it half an hour down.
    act(() => void card.dispatchEvent(pointer('pointerdown', 50, 570)));
    act(() => void window.dispatchEvent(pointer('pointermove', 50, 600)));
    expect(container.querySelector('[data-testid="calendar-drag-ghost"]')?.textContent).toContain('09:30');

    // The grid moves up two hours under the still pointer.
    layout.gridTop = -120;
    const readsBefore = layout.reads;
    act(() => void fireEvent(target(), new Event(event, { bubbles: event === 'scroll' })));
    expect(layout.reads).toBe(readsBefore);

    // Moving into the second day now targets 11:30 there: 600 - (-120) - 30 minutes.
    act(() => void window.dispatchEvent(pointer('pointermove', 150, 600)));
    expect(container.querySelector('[data-testid="calendar-drag-ghost"]')?.textContent).toContain('11:30');
    act(() => void window.dispatchEvent(pointer('pointerup', 150, 600)));
    expect(moves).toEqual([{ date: DATES[1], startMin: 690, endMin: 750 }]);
  });
});
