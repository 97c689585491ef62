import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createWorkspace } from '../../workspace/workspace';
import { holdsSlot, wheelSideways } from './kanbanBoard';
import { TaskCollectionView } from './TaskCollectionView';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function kanban(ids: string[]) {
  const workspace = createWorkspace();
  workspace.store.setState({
    ready: true,
    tasks: ids.map((id) => ({
      id,
      title: `Card ${id}`,
      hours: 1,
      projectId: '',
      status: 'unscheduled',
      inboxStage: '待办',
      origin: 'task',
    })),
  });
  render(<TaskCollectionView workspace={workspace} collection="tasks" mode="kanban" />);
  return workspace;
}

const card = (id: string) => document.querySelector<HTMLElement>(`[data-task-card="${id}"]`)!;
const column = (stage: string) => document.querySelector<HTMLElement>(`[data-stage-column="${stage}"]`)!;

function pointer(target: EventTarget, type: string, x: number, y: number) {
  act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y })));
}

describe('the kanban drop slot', () => {
  it.each([
    ['inside the box', { left: 0, top: 40, right: 200, bottom: 80 }, 100, 60, true],
    ['5 pixels above', { left: 0, top: 40, right: 200, bottom: 80 }, 100, 35, true],
    ['5 pixels right', { left: 0, top: 40, right: 200, bottom: 80 }, 205, 60, true],
    ['6 pixels below', { left: 0, top: 40, right: 200, bottom: 80 }, 100, 86, false],
    ['6 pixels left', { left: 0, top: 40, right: 200, bottom: 80 }, -6, 60, false],
    ['no slot shown', null, 100, 60, false],
  ])('holds the pointer %s: %s', (_name, box, x, y, held) => {
    expect(holdsSlot(box, x, y)).toBe(held);
  });

  // Cards a (0-40), b (40-80), c (80-120) in the to-do column; the slot before a card takes that
  // card's place, the slot at the end lies below the last card.
  function layOut() {
    const places: Record<string, number> = { a: 0, b: 40, c: 80 };
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      const owner = this.classList.contains('task-slot')
        ? this.closest<HTMLElement>('[data-task-card]')?.dataset.taskCard
        : this.dataset.taskCard;
      const top = owner === undefined ? (this.classList.contains('task-slot') ? 120 : 0) : places[owner];
      return new DOMRect(0, top, 200, 40);
    });
    document.elementFromPoint = () => column('待办');
  }
  const slotBefore = () => {
    const slot = document.querySelector<HTMLElement>('.task-slot');
    return slot ? (slot.closest<HTMLElement>('[data-task-card]')?.dataset.taskCard ?? 'end') : 'none';
  };

  it('a pointer wobbling within 5 pixels of the slot keeps it; leaving that margin moves it', () => {
    const workspace = kanban(['a', 'b', 'c']);
    layOut();
    pointer(card('c'), 'pointerdown', 100, 100);
    const seen = [50, 62, 84, 38, 62, 86].map((y) => {
      pointer(window, 'pointermove', 100, y);
      return [y, slotBefore()];
    });
    // 62 lies below b's middle: met from elsewhere it means the end of the column.
    expect(seen).toEqual([
      [50, 'b'],
      [62, 'b'],
      [84, 'b'],
      [38, 'b'],
      [62, 'b'],
      [86, 'end'],
    ]);
    pointer(window, 'pointermove', 100, 50);
    pointer(window, 'pointerup', 100, 50);
    const todo = [...column('待办').querySelectorAll<HTMLElement>('[data-task-card]')].map((c) => c.dataset.taskCard);
    expect(todo).toEqual(['a', 'c', 'b']);
    expect(workspace.store.getState().tasks.every((t) => t.inboxStage === '待办')).toBe(true);
  });

  it('without a slot shown the pointer picks the place from the cards alone', () => {
    kanban(['a', 'b', 'c']);
    layOut();
    pointer(card('c'), 'pointerdown', 100, 100);
    pointer(window, 'pointermove', 100, 62);
    expect(slotBefore()).toBe('end');
    pointer(window, 'pointercancel', 100, 62);
  });
});

describe('the wheel on the kanban board', () => {
  const atTop = { scrollTop: 0, scrollHeight: 600, clientHeight: 200 };
  const middle = { scrollTop: 100, scrollHeight: 600, clientHeight: 200 };
  const atBottom = { scrollTop: 400, scrollHeight: 600, clientHeight: 200 };
  it.each([
    ['down over no column scrolls right', 0, 120, null, 120],
    ['up over no column scrolls left', 0, -120, null, -120],
    ['down in a column that can scroll down stays in the column', 0, 120, atTop, 0],
    ['up in a column that can scroll up stays in the column', 0, -120, middle, 0],
    ['down in a column at its bottom scrolls the board', 0, 120, atBottom, 120],
    ['up in a column at its top scrolls the board', 0, -120, atTop, -120],
    ['a mostly sideways turn is left alone', 80, 40, null, 0],
    ['no vertical turn is left alone', 30, 0, null, 0],
  ])('%s', (_name, deltaX, deltaY, box, sideways) => {
    expect(wheelSideways(deltaX, deltaY, box)).toBe(sideways);
  });

  it('a vertical wheel over a column that can not scroll moves a board wider than its window sideways', () => {
    kanban(['a']);
    const board = document.querySelector<HTMLElement>('.task-kanban')!;
    const fits = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: 90 });
    act(() => void card('a').dispatchEvent(fits));
    expect([board.scrollLeft, fits.defaultPrevented]).toEqual([0, false]);
    // A window narrower than the board's 980 pixels.
    Object.defineProperties(board, { scrollWidth: { value: 980 }, clientWidth: { value: 700 } });
    const turn = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: 90 });
    act(() => void card('a').dispatchEvent(turn));
    expect([board.scrollLeft, turn.defaultPrevented]).toEqual([90, true]);
    const doing = column('进行中');
    Object.defineProperties(doing, {
      scrollHeight: { value: 600 },
      clientHeight: { value: 200 },
    });
    const inColumn = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: 90 });
    act(() => void doing.dispatchEvent(inColumn));
    expect([board.scrollLeft, inColumn.defaultPrevented]).toEqual([90, false]);
  });
});
