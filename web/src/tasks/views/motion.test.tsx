import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createWorkspace } from '../../workspace/workspace';
import { DRAG_SCALE, SCALE_SPRING, TILT_MAX_DEG, TILT_SPRING, springStep, tiltFor } from './motion';
import { TaskCollectionView } from './TaskCollectionView';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('springs of a dragged card', () => {
  it.each([
    ['tilt', TILT_SPRING, TILT_MAX_DEG],
    ['scale', SCALE_SPRING, DRAG_SCALE],
  ])('the %s spring comes to rest at its target', (_name, spring, target) => {
    let state = { value: 0, velocity: 0 };
    for (let frame = 0; frame < 120; frame += 1)
      state = springStep(state, target, spring.stiffness, spring.damping, 1 / 60);
    expect(state.value).toBeCloseTo(target, 2);
    expect(Math.abs(state.velocity)).toBeLessThan(0.05);
  });

  it.each([
    [0, 0],
    [300, 2.5],
    [5000, 5],
    [-5000, -5],
  ])('a pointer speed of %i px/s tilts the card %f degrees', (speed, degrees) => {
    expect(tiltFor(speed)).toBeCloseTo(degrees);
  });
});

function listWithTwoTasks() {
  const workspace = createWorkspace();
  workspace.store.setState({
    ready: true,
    tasks: ['a', 'b'].map((id, i) => ({
      id,
      title: `Task ${id}`,
      hours: 1,
      projectId: '',
      status: 'unscheduled',
      inboxStage: '待办',
      origin: 'task',
      collectionOrder: i,
    })),
  });
  render(<TaskCollectionView workspace={workspace} collection="tasks" mode="list" />);
  return workspace;
}

const leaving = () => document.querySelector<HTMLElement>('[data-leave]');

describe('rows joining and leaving the list', () => {
  it('a completed row stays in place for a moment, then shrinks out', () => {
    vi.useFakeTimers();
    listWithTwoTasks();
    const mark = document.querySelector<HTMLElement>('[data-task-row="a"] .task-stage-mark')!;
    fireEvent.click(mark);
    expect(document.querySelector('[data-task-row="a"]')).toBeNull();
    expect(leaving()?.dataset.leave).toBe('hold');
    expect(leaving()?.textContent).toBe('Task a');
    act(() => void vi.advanceTimersByTime(1500));
    expect(leaving()?.dataset.leave).toBe('shrink');
    act(() => void vi.advanceTimersByTime(270));
    expect(leaving()).toBeNull();
  });

  it('a deleted row shrinks out at once and a new row grows in', () => {
    vi.useFakeTimers();
    const { store } = listWithTwoTasks();
    act(() => store.setState((s) => ({ tasks: s.tasks.filter((t) => t.id !== 'b') })));
    expect(leaving()?.dataset.leave).toBe('shrink');
    act(() =>
      store.setState((s) => ({
        tasks: [
          ...s.tasks,
          { id: 'c', title: 'Task c', hours: 1, projectId: '', status: 'unscheduled', inboxStage: '待办' },
        ],
      })),
    );
    expect(document.querySelector<HTMLElement>('[data-task-row="c"]')?.dataset.enter).toBe('true');
    act(() => void vi.advanceTimersByTime(280));
    expect(document.querySelector<HTMLElement>('[data-task-row="c"]')?.dataset.enter).toBeUndefined();
    expect(leaving()).toBeNull();
  });

  it('with reduced motion nothing lingers or grows', () => {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), media: query }));
    const { store } = listWithTwoTasks();
    fireEvent.click(document.querySelector<HTMLElement>('[data-task-row="a"] .task-stage-mark')!);
    expect(leaving()).toBeNull();
    act(() =>
      store.setState((s) => ({
        tasks: [
          ...s.tasks,
          { id: 'c', title: 'Task c', hours: 1, projectId: '', status: 'unscheduled', inboxStage: '待办' },
        ],
      })),
    );
    expect(document.querySelector<HTMLElement>('[data-task-row="c"]')?.dataset.enter).toBeUndefined();
  });
});

describe('the dragged kanban card', () => {
  function pointer(target: EventTarget, type: string, x: number, y: number) {
    act(() => void target.dispatchEvent(new MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y })));
  }

  it('follows the pointer as a copy with the count of cards, and is gone once dropped', async () => {
    vi.stubGlobal('matchMedia', (query: string) => ({ matches: query.includes('reduce'), media: query }));
    const workspace = createWorkspace();
    workspace.store.setState({
      ready: true,
      tasks: ['a', 'b'].map((id) => ({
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
    const card = (id: string) => document.querySelector<HTMLElement>(`[data-task-card="${id}"]`)!;
    fireEvent.click(card('a'));
    fireEvent.click(card('b'), { metaKey: true });
    const doing = document.querySelector<HTMLElement>('[data-stage-column="进行中"]')!;
    document.elementFromPoint = () => doing;
    pointer(card('a'), 'pointerdown', 10, 10);
    pointer(window, 'pointermove', 200, 40);
    const ghost = document.querySelector<HTMLElement>('.task-drag-ghost');
    expect(ghost?.textContent).toBe('Card a2');
    pointer(window, 'pointerup', 200, 40);
    expect(workspace.store.getState().tasks.map((t) => t.inboxStage)).toEqual(['进行中', '进行中']);
    // With reduced motion the copy does not spring into place: it goes at the next frame.
    await act(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    expect(document.querySelector('.task-drag-ghost')).toBeNull();
  });
});
