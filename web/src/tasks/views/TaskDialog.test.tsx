import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Task } from '../../workspace/records';
import { createWorkspace } from '../../workspace/workspace';
import { patchTaskSync, taskSyncOf } from '../sync/settings';
import { tasksText } from '../texts';
import { ProjectBoard } from './ProjectBoard';
import { DIALOG_ERRORS, TaskDialog, type TaskDialogMode } from './TaskDialog';

afterEach(cleanup);

const EXISTING: Task = {
  id: 't1',
  title: 'Write report #work',
  hours: 3,
  projectId: '',
  status: 'unscheduled',
  inboxStage: '待办',
  priority: 0,
};

function setUp(mode: TaskDialogMode, tasks: Task[] = [EXISTING]) {
  const workspace = createWorkspace();
  const { store } = workspace;
  store.setState({
    ready: true,
    projects: [{ id: 'p', name: 'Garden', color: '#2383e2', weeklyGoalHours: 0 }],
    tasks,
  });
  const onClose = vi.fn();
  const onChangeTemplate = vi.fn();
  render(<TaskDialog workspace={workspace} mode={mode} onClose={onClose} onChangeTemplate={onChangeTemplate} />);
  return { store, onClose, onChangeTemplate };
}

const title = () => screen.getByTestId<HTMLTextAreaElement>('task-dialog-title');
const type = (element: HTMLElement, value: string) => fireEvent.change(element, { target: { value } });
const taskOf = (store: ReturnType<typeof setUp>['store'], id: string) =>
  store.getState().tasks.find((t) => t.id === id);

describe('the task dialog', () => {
  it('adds a new task with the duration and tags typed into its title', () => {
    const { store, onClose } = setUp({ kind: 'new', projectId: 'p' }, []);
    expect(screen.getByText(tasksText('dialog_in_project', { project: 'Garden' }))).toBeTruthy();
    type(title(), 'Plant tulips 1.5h #garden #spring');
    expect(screen.getByTestId('task-dialog-detected').textContent).toBe(
      tasksText('dialog_detected', { items: '1.5h #garden #spring' }),
    );
    type(screen.getByLabelText(tasksText('dialog_notes')), 'Bulbs in the shed');
    fireEvent.click(screen.getByRole('button', { name: tasksText('dialog_add') }));

    const [added] = store.getState().tasks;
    expect(added).toMatchObject({
      title: 'Plant tulips #garden #spring',
      hours: 1.5,
      projectId: 'p',
      notes: 'Bulbs in the shed',
    });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('adds nothing and stays open while the title is empty', () => {
    const { store, onClose } = setUp({ kind: 'new' }, []);
    expect(screen.getByText(tasksText('dialog_in_tasks'))).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: tasksText('dialog_add') }));
    expect(store.getState().tasks).toEqual([]);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('edits an existing task and writes only on saving', () => {
    const { store, onClose } = setUp({ kind: 'edit', taskId: 't1' });
    expect(title().value).toBe('Write report #work');
    type(title(), 'Write the yearly report #work');
    type(screen.getByLabelText(tasksText('hours')), '4.5');
    fireEvent.change(screen.getByLabelText(tasksText('priority')), { target: { value: '1' } });
    type(screen.getByLabelText(tasksText('due_date')), '2026-12-20');
    type(screen.getByLabelText(tasksText('due_time')), '09:30');
    fireEvent.change(screen.getByLabelText(tasksText('project')), { target: { value: 'p' } });
    expect(taskOf(store, 't1')).toEqual(EXISTING);

    fireEvent.click(screen.getByRole('button', { name: tasksText('dialog_save') }));
    expect(taskOf(store, 't1')).toMatchObject({
      title: 'Write the yearly report #work',
      hours: 4.5,
      priority: 1,
      due: '2026-12-20T09:30:00',
      projectId: 'p',
    });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('keeps the due time disabled until the task has a due date', () => {
    setUp({ kind: 'edit', taskId: 't1' });
    const time = screen.getByLabelText<HTMLInputElement>(tasksText('due_time'));
    expect(time.disabled).toBe(true);
    type(screen.getByLabelText(tasksText('due_date')), '2026-12-20');
    expect(time.disabled).toBe(false);
    type(screen.getByLabelText(tasksText('due_date')), '');
    expect(time.disabled).toBe(true);
  });

  it('applies the chosen task list on saving, and refuses a list that is gone without losing the edit', () => {
    const lists = [{ id: 'work', title: 'Work', writable: true }];
    const workspace = setUp({ kind: 'edit', taskId: 't1' });
    const { store, onClose } = workspace;
    act(() =>
      patchTaskSync(store, 'dida', { account: 'me', connected: true, enabled: true, lists, selectedIds: ['work'] }),
    );
    const list = screen.getByLabelText<HTMLSelectElement>(tasksText('task_list'));
    fireEvent.change(list, { target: { value: 'dida:work' } });
    type(title(), 'Write report today #work');
    expect(taskSyncOf(store.getState(), 'dida').exportDestinations.t1).toBeUndefined();

    // The list goes away while the dialog is open.
    act(() => patchTaskSync(store, 'dida', { lists: [], selectedIds: [] }));
    fireEvent.click(screen.getByRole('button', { name: tasksText('dialog_save') }));
    expect(screen.getByRole('alert').textContent).toBe(DIALOG_ERRORS.listChanged);
    expect(onClose).not.toHaveBeenCalled();
    expect(taskOf(store, 't1')).toEqual(EXISTING);
    expect(title().value).toBe('Write report today #work');

    // Back with the list: saving writes the title and the destination.
    act(() => patchTaskSync(store, 'dida', { lists, selectedIds: ['work'] }));
    fireEvent.click(screen.getByRole('button', { name: tasksText('dialog_save') }));
    expect(taskOf(store, 't1')?.title).toBe('Write report today #work');
    expect(taskSyncOf(store.getState(), 'dida').exportDestinations.t1).toEqual({ account: 'me', listId: 'work' });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it.each([
    ['Buy milk #home', 'Buy milk #home', 2],
    ['Read the redis docs 1h #task/learning', 'Read the redis docs #task/learning', 1],
  ])('captures “%s” as a to-do with its duration, or 2 hours without one', (typed, stored, hours) => {
    const { store, onClose } = setUp({ kind: 'capture' }, []);
    expect(title().placeholder).toBe(tasksText('capture_placeholder'));
    expect(screen.queryByLabelText(tasksText('hours'))).toBeNull();
    type(title(), typed);
    fireEvent.change(screen.getByLabelText(tasksText('project')), { target: { value: 'p' } });
    fireEvent.change(screen.getByLabelText(tasksText('priority')), { target: { value: '5' } });
    fireEvent.click(screen.getByRole('button', { name: tasksText('dialog_add') }));

    expect(store.getState().tasks).toHaveLength(1);
    expect(store.getState().tasks[0]).toMatchObject({ title: stored, hours, projectId: 'p', priority: 5 });
    expect(onClose).toHaveBeenCalledOnce();
  });

  it('goes back to the capture chooser from capture mode', () => {
    const { onChangeTemplate } = setUp({ kind: 'capture' }, []);
    fireEvent.click(screen.getByRole('button', { name: tasksText('capture_change_template') }));
    expect(onChangeTemplate).toHaveBeenCalledOnce();
  });

  it('opens from the project page to add a task to that project', () => {
    const workspace = createWorkspace();
    workspace.store.setState({
      ready: true,
      board: 'project',
      projects: [{ id: 'p', name: 'Garden', color: '#2383e2', weeklyGoalHours: 0 }],
      tasks: [],
      selectedProjectId: 'p',
    });
    render(<ProjectBoard workspace={workspace} />);
    fireEvent.click(screen.getByRole('button', { name: tasksText('new_task') }));
    type(title(), 'Prune roses 30m');
    fireEvent.click(screen.getByRole('button', { name: tasksText('dialog_add') }));
    expect(workspace.store.getState().tasks).toMatchObject([{ title: 'Prune roses', hours: 0.5, projectId: 'p' }]);
    expect(screen.queryByTestId('task-dialog')).toBeNull();
  });
});
