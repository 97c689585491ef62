import { beforeEach, describe, expect, it } from 'vitest';
import type { DailyLine } from './dailyNotes';
import { mirrorNoteTasks, noteLineTitle, tasksFromDailyNotes } from './noteTasks';
import type { Task } from './records';
import { defaultWorkspaceState } from './state';
import { createWorkspaceStore, type WorkspaceStore } from './store';
import { removeTask, setInboxStage, toggleTask, updateTask } from './tasks';

const DAY = '2026-03-09';

function line(id: string, text: string, fields: Partial<DailyLine> = {}): DailyLine {
  return { id, text, indent: 0, todo: false, taskId: `task-${id}`, ...fields };
}

describe('the title of a daily-note line', () => {
  it.each([
    ['[x] Buy milk', 'Buy milk'],
    ['[ ] Buy milk', 'Buy milk'],
    ['[/]Buy milk', 'Buy milk'],
    ['[] Buy milk', 'Buy milk'],
    ['TODO Write the plan', 'Write the plan'],
    ['done  Write the plan', 'Write the plan'],
    ['[[Quarterly review]]', 'Quarterly review'],
    ['[[ [x] Quarterly review ]]', 'Quarterly review'],
    ['Read [[Deep Work]] tonight', 'Read Deep Work tonight'],
    ['TODOS are words', 'TODOS are words'],
  ])('%j reads as %j', (text, title) => {
    expect(noteLineTitle(text)).toBe(title);
  });
});

describe('tasks made from daily-note lines', () => {
  it('makes one task per line that names a task and has a done mark and text', () => {
    const notes = {
      [DAY]: [
        line('a', 'Read [[Deep Work]] 1h30 #reading'),
        line('b', 'Ship it', { todo: true }),
        line('c', 'Draft', { doing: true }),
        line('d', 'No mark', { todo: undefined }),
        line('e', '   '),
        { id: 'f', text: 'Plain line', indent: 0 },
      ],
    };
    const tasks = tasksFromDailyNotes([], notes, [DAY]);
    expect(tasks.map((task) => task.id)).toEqual(['task-a', 'task-b', 'task-c']);
    expect(tasks[0]).toEqual({
      id: 'task-a',
      origin: 'note',
      projectId: '',
      title: 'Read Deep Work #reading',
      hours: 1.5,
      status: 'unscheduled',
      inboxStage: '待办',
      createdAt: `${DAY}T00:00:00`,
      noteSource: { date: DAY, lineId: 'a' },
    });
    expect(tasks[1]).toMatchObject({ status: 'done', inboxStage: '已完成', doneOn: DAY, hours: 1 });
    expect(tasks[2]).toMatchObject({ status: 'unscheduled', inboxStage: '进行中' });
  });

  it('keeps what the existing task holds, reuses unchanged tasks and leaves other days alone', () => {
    const existing: Task = {
      id: 'task-a',
      title: 'Old text',
      hours: 3,
      projectId: 'p1',
      status: 'scheduled',
      blockIds: ['b1'],
      createdAt: '2026-01-01T10:00:00Z',
      noteSource: { date: DAY, lineId: 'a' },
    };
    const otherDay: Task = { ...existing, id: 'task-z', noteSource: { date: '2026-03-08', lineId: 'z' } };
    const plain: Task = { id: 'p', title: 'Plain task', hours: 1, projectId: '', status: 'unscheduled' };
    const notes = { [DAY]: [line('a', 'New text 2h')] };
    const tasks = tasksFromDailyNotes([existing, otherDay, plain], notes, [DAY]);
    expect(tasks[0]).toMatchObject({
      title: 'New text',
      hours: 3,
      projectId: 'p1',
      status: 'scheduled',
      origin: 'note',
      createdAt: '2026-01-01T10:00:00Z',
    });
    expect(tasks[1]).toBe(otherDay);
    expect(tasks[2]).toBe(plain);
    expect(tasksFromDailyNotes(tasks, notes, [DAY])).toBe(tasks);
  });

  it('drops the mirrored task of a line that is gone from its day', () => {
    const tasks = tasksFromDailyNotes([], { [DAY]: [line('a', 'One'), line('b', 'Two')] }, [DAY]);
    const after = tasksFromDailyNotes(tasks, { [DAY]: [line('b', 'Two')] }, [DAY]);
    expect(after.map((task) => task.id)).toEqual(['task-b']);
    expect(after[0]).toBe(tasks[1]);
  });
});

describe('mirrored tasks and their lines in the store', () => {
  let store: WorkspaceStore;
  const task = () => store.getState().tasks.find((each) => each.id === 'task-a');
  const lines = () => store.getState().dailyNotes[DAY] as DailyLine[];

  beforeEach(() => {
    store = createWorkspaceStore(defaultWorkspaceState());
    mirrorNoteTasks(store);
    store.setState({ dailyNotes: { [DAY]: [line('a', 'Buy milk #errand'), { id: 'x', text: 'Notes', indent: 0 }] } });
  });

  it('refreshes the task when its line is edited', () => {
    expect(task()).toMatchObject({ title: 'Buy milk #errand', status: 'unscheduled' });
    store.setState({ dailyNotes: { [DAY]: [line('a', 'Buy oat milk #errand', { todo: true })] } });
    expect(task()).toMatchObject({ title: 'Buy oat milk #errand', status: 'done', inboxStage: '已完成', doneOn: DAY });
  });

  it('writes the task changes of any writer into the line', () => {
    updateTask(store, 'task-a', { title: 'Buy bread #errand' });
    expect(lines()[0]).toMatchObject({ text: 'Buy bread #errand', todo: false });

    setInboxStage(store, 'task-a', '进行中');
    expect(lines()[0]).toMatchObject({ todo: false, doing: true });

    toggleTask(store, 'task-a');
    expect(lines()[0]).toMatchObject({ todo: true });
    expect(lines()[0].doing).toBeUndefined();
    expect(task()).toMatchObject({ status: 'done', inboxStage: '已完成' });

    updateTask(store, 'task-a', { notes: 'only the body' });
    expect(lines()[0].text).toBe('Buy bread #errand');
    expect(lines()[1]).toEqual({ id: 'x', text: 'Notes', indent: 0 });
  });

  it('deletes the line of a removed task', () => {
    removeTask(store, 'task-a');
    expect(lines().map((each) => each.id)).toEqual(['x']);
    expect(task()).toBeUndefined();
  });
});
