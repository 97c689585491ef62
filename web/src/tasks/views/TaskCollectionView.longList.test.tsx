import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Task } from '../../workspace/records';
import { createWorkspace } from '../../workspace/workspace';
import { TaskCollectionView } from './TaskCollectionView';

const VIEW_HEIGHT = 320;

function tasks(count: number): Task[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `t${String(i).padStart(4, '0')}`,
    title: `Task ${i}`,
    hours: 1,
    projectId: '',
    status: 'unscheduled',
    inboxStage: '待办',
    origin: 'task',
    collectionOrder: i,
  }));
}

function setUp(count: number) {
  const workspace = createWorkspace();
  workspace.store.setState({ ready: true, tasks: tasks(count) });
  render(<TaskCollectionView workspace={workspace} collection="tasks" mode="list" />);
  return workspace;
}

afterEach(cleanup);

/** jsdom has no PointerEvent: a mouse event of the pointer's type carries the button and position. */
function pointer(target: EventTarget, type: string, x: number, y: number) {
  act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y })));
}

const drawnIds = () => [...document.querySelectorAll<HTMLElement>('[data-task-row]')].map((r) => r.dataset.taskRow);
const row = (id: string) => document.querySelector<HTMLElement>(`[data-task-row="${id}"]`)!;

describe('a long task list', () => {
  beforeEach(() => {
    // jsdom lays nothing out: give the list's scroller a height, so that a window of rows is in view.
    // (clientHeight lives on Element; this shadows it on HTMLElement for the test.)
    Object.defineProperty(HTMLElement.prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.classList.contains('task-list-scroller') ? VIEW_HEIGHT : 0;
      },
    });
  });
  afterEach(() => {
    Reflect.deleteProperty(HTMLElement.prototype, 'clientHeight');
    vi.useRealTimers();
  });

  it('of 500 rows draws 40 at once, then 30 more each tick until all are drawn', () => {
    vi.useFakeTimers();
    setUp(500);
    expect(drawnIds()).toHaveLength(40);
    act(() => void vi.advanceTimersToNextTimer());
    expect(drawnIds()).toHaveLength(70);
    for (let tick = 0; tick < 20; tick += 1) act(() => void vi.advanceTimersToNextTimer());
    expect(drawnIds()).toHaveLength(500);
  });

  it('of 501 rows draws only the rows in view and a margin', () => {
    setUp(501);
    // 320 pixels of 32-pixel rows, plus 12 rows below.
    expect(drawnIds()).toEqual(tasks(22).map((t) => t.id));
  });

  it('moves the keyboard focus to rows that were not drawn, and keeps the focused row drawn', () => {
    setUp(2000);
    act(() => row('t0000').focus());
    fireEvent.keyDown(row('t0000'), { key: 'End' });
    expect(document.activeElement).toBe(row('t1999'));
    fireEvent.keyDown(row('t1999'), { key: 'ArrowUp' });
    expect(document.activeElement).toBe(row('t1998'));
    expect(drawnIds().length).toBeLessThan(60);
    fireEvent.keyDown(row('t1998'), { key: 'Home' });
    expect(document.activeElement).toBe(row('t0000'));
  });

  it('selects a run across rows that are not drawn, and keeps the selection drawn', () => {
    const { store } = setUp(800);
    fireEvent.click(within(row('t0003')).getByTestId('task-title'));
    fireEvent.keyDown(row('t0003'), { key: 'End', shiftKey: true });
    expect(screen.getByText(/797 selected|已选 797 项/)).toBeTruthy();
    expect(document.activeElement).toBe(row('t0799'));
    // A click on the last row with Shift gives the run from the new anchor.
    fireEvent.click(row('t0010'));
    fireEvent.click(row('t0799'), { shiftKey: true });
    expect(screen.getByText(/790 selected|已选 790 项/)).toBeTruthy();
    // Every selected row is drawn (it keeps its state), the others only around the view.
    expect(drawnIds()).toContain('t0500');
    expect(drawnIds()).not.toContain('t0005');
    fireEvent.keyDown(row('t0799'), { key: 'Delete' });
    expect(store.getState().tasks.map((t) => t.id)).toEqual(tasks(10).map((t) => t.id));
  });

  it('drags a selection that runs to the end of a long list as one run', () => {
    const { store } = setUp(600);
    fireEvent.click(row('t0001'));
    fireEvent.keyDown(row('t0001'), { key: 'End', shiftKey: true });
    expect(drawnIds()).not.toContain('t0000');
    fireEvent.keyDown(row('t0599'), { key: 'Home' });
    const target = row('t0000');
    target.getBoundingClientRect = () => ({
      top: 0,
      height: 32,
      bottom: 32,
      left: 0,
      right: 400,
      width: 400,
      x: 0,
      y: 0,
      toJSON: () => ({}),
    });
    const elementFromPoint = vi.fn(() => target);
    document.elementFromPoint = elementFromPoint;
    pointer(row('t0001'), 'pointerdown', 10, 40);
    pointer(window, 'pointermove', 10, 2);
    expect(document.querySelector('.task-drag-label')?.textContent).toMatch(/599/);
    pointer(window, 'pointerup', 10, 2);
    const order = [...store.getState().tasks].sort((a, b) => a.collectionOrder! - b.collectionOrder!).map((t) => t.id);
    expect(order[0]).toBe('t0001');
    expect(order[598]).toBe('t0599');
    expect(order[599]).toBe('t0000');
  });
});

describe('focus', () => {
  it('a change of the tasks does not take the focus from a field the user is typing in', () => {
    const { store } = setUp(3);
    fireEvent.click(row('t0001'));
    fireEvent.click(screen.getByRole('button', { name: /Add task|添加任务/ }));
    const input = screen.getByPlaceholderText(/Type a task|输入事项/);
    act(() => input.focus());
    act(() => store.setState((s) => ({ tasks: s.tasks.map((t) => ({ ...t, title: `${t.title}!` })) })));
    expect(document.activeElement).toBe(input);
  });
});

describe('menus of task rows', () => {
  it('a right-click opens the row menu and "mark done" completes the task', () => {
    const { store } = setUp(3);
    fireEvent.contextMenu(row('t0001'), { clientX: 50, clientY: 60 });
    const menu = screen.getByRole('menu');
    fireEvent.click(within(menu).getByRole('menuitem', { name: /Mark done|标为完成/ }));
    expect(store.getState().tasks.find((t) => t.id === 't0001')).toMatchObject({
      status: 'done',
      inboxStage: '已完成',
    });
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('the stage mark has its own menu with the current stage ticked', () => {
    const { store } = setUp(2);
    fireEvent.contextMenu(within(row('t0000')).getByRole('button', { pressed: false }));
    const menu = screen.getByRole('menu');
    const items = within(menu).getAllByRole('menuitemcheckbox');
    expect(items.map((i) => i.getAttribute('aria-checked'))).toEqual(['true', 'false', 'false']);
    fireEvent.click(items[1]);
    expect(store.getState().tasks[0].inboxStage).toBe('进行中');
  });

  it('the calendar entry schedules the task at the chosen time', () => {
    const { store } = setUp(1);
    fireEvent.contextMenu(row('t0000'));
    fireEvent.click(screen.getByRole('menuitem', { name: /Calendar|日历/ }));
    fireEvent.change(screen.getByLabelText(/Day|日期/), { target: { value: '2026-12-18' } });
    fireEvent.change(screen.getByLabelText(/Start|开始/), { target: { value: '09:30' } });
    fireEvent.click(screen.getByRole('button', { name: /^(Schedule|排期)$/ }));
    expect(store.getState().blocks).toMatchObject([
      { date: '2026-12-18', startMin: 570, endMin: 630, taskId: 't0000' },
    ]);
    expect(store.getState().tasks[0].status).toBe('scheduled');
  });

  it('Escape closes the menu without a change', () => {
    const { store } = setUp(1);
    fireEvent.contextMenu(row('t0000'));
    fireEvent.keyDown(screen.getByRole('menu'), { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(store.getState().tasks[0].status).toBe('unscheduled');
  });
});
