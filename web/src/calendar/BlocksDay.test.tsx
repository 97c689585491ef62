import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Block } from '../workspace/records';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import { BlocksDay } from './BlocksDay';
import type { SleepRange } from './blocksLayout';
import { itemsByDay } from './items';

afterEach(cleanup);
beforeAll(() => {
  // jsdom has no PointerEvent: without one the events carry no button.
  window.PointerEvent ??= MouseEvent as unknown as typeof PointerEvent;
});

const DATE = '2030-01-15'; // a future day: no cell is filled

function renderDay(blocks: Block[] = [], sleep: SleepRange = { start: 23, end: 7 }) {
  const workspace = createWorkspace();
  workspace.store.setState({ blocks });
  const sleeps: SleepRange[] = [];
  const created: [string, number][] = [];
  const selected: (string | null)[] = [];
  render(
    <WorkspaceProvider workspace={workspace}>
      <BlocksDay
        date={DATE}
        day={itemsByDay(blocks, [], [DATE], new Set()).get(DATE)}
        zone="UTC"
        selectedId={null}
        sleep={sleep}
        onSleep={(next) => sleeps.push(next)}
        onSelect={(id) => selected.push(id)}
        onOpen={() => {}}
        onCreate={(date, minutes) => created.push([date, minutes])}
      />
    </WorkspaceProvider>,
  );
  return { workspace, sleeps, created, selected };
}

const cell = (index: number) => document.querySelector<HTMLElement>(`[data-cell="${index}"]`)!;

describe('the blocks layout of a day', () => {
  it('creates a block over a dragged span of cells, from the lower to the higher cell', () => {
    const { workspace, selected } = renderDay();
    fireEvent.pointerDown(cell(41), { button: 0 });
    fireEvent.pointerOver(cell(40));
    fireEvent.pointerOver(cell(38));
    fireEvent.pointerUp(window);
    const [block] = workspace.store.getState().blocks;
    expect(block).toMatchObject({ date: DATE, startMin: 570, endMin: 630 });
    expect(selected).toEqual([block.id]);
  });

  it('creates nothing when the span ends on its first cell or Escape cancels it', () => {
    const { workspace } = renderDay();
    fireEvent.pointerDown(cell(10), { button: 0 });
    fireEvent.pointerUp(window);
    fireEvent.pointerDown(cell(10), { button: 0 });
    fireEvent.pointerOver(cell(12));
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.pointerUp(window);
    expect(workspace.store.getState().blocks).toEqual([]);
  });

  it('creates at the double-clicked cell', () => {
    const { created } = renderDay();
    fireEvent.doubleClick(cell(95));
    expect(created).toEqual([[DATE, 1425]]);
  });

  it('draws items as row pieces, dims sleep hours and changes them in the popover', () => {
    const { sleeps } = renderDay([
      { id: 'b1', title: 'Write', date: DATE, startMin: 555, endMin: 660, category: 'focus', status: 'confirmed' },
    ]);
    const pieces = [...document.querySelectorAll<HTMLElement>('.calendar-blocks-piece')];
    expect(pieces.map((p) => [p.style.left, p.style.width, p.textContent])).toEqual([
      ['25%', '75%', ''],
      ['0%', '100%', 'Write'],
    ]);
    const rows = screen.getAllByTestId('blocks-row');
    expect(rows.filter((row) => row.classList.contains('asleep')).length).toBe(8);
    expect(rows[23].classList.contains('asleep')).toBe(true);
    expect(rows[7].classList.contains('asleep')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: '23:00–07:00 · 16h awake' }));
    fireEvent.change(screen.getByLabelText('Wake up'), { target: { value: '6' } });
    expect(sleeps).toEqual([{ start: 23, end: 6 }]);
    expect(screen.getByText('1.8h')).toBeTruthy();
  });
});
