import { beforeEach, describe, expect, it } from 'vitest';
import type { Task } from '../../workspace/records';
import { defaultWorkspaceState } from '../../workspace/state';
import { createWorkspaceStore, type WorkspaceStore } from '../../workspace/store';
import { syncAppleRemindersOnce } from './remindersEngine';
import { patchRemindersSync, remindersSyncOf } from './settings';
import { createFakeReminders, type FakeReminders } from './testing/fakeReminders';

const LISTS = [
  { id: 'personal', title: 'Personal', writable: true },
  { id: 'shared', title: 'Shared', writable: false },
];

function todo(id: string, fields: Partial<Task> = {}): Task {
  return { id, title: id, hours: 1, projectId: '', status: 'unscheduled', inboxStage: '待办', ...fields };
}

describe('Apple Reminders sync', () => {
  let store: WorkspaceStore;
  let reminders: FakeReminders;
  const run = () => syncAppleRemindersOnce({ store, reminders, persist: () => Promise.resolve() });
  const task = (id: string) => store.getState().tasks.find((each) => each.id === id);
  const saves = () => reminders.calls.filter((call) => call.action === 'save').length;

  beforeEach(() => {
    store = createWorkspaceStore(defaultWorkspaceState());
    reminders = createFakeReminders(LISTS);
    store.setState({ projects: [{ id: 'p-home', name: 'Home', color: '#000', weeklyGoalHours: 0 }] });
    patchRemindersSync(store, {
      enabled: true,
      lists: LISTS,
      selectedIds: ['personal'],
      defaultListId: 'personal',
      projectByList: { personal: 'p-home' },
    });
  });

  it('exports the tagged tasks only and takes in the reminders of the chosen lists', async () => {
    store.setState({
      tasks: [
        todo('t1', { title: 'Call the bank #AppleReminders', due: '2026-05-02' }),
        todo('t2', { title: 'Local' }),
      ],
    });
    const rule = { frequency: 'weekly', interval: 1 };
    reminders.add({ id: 'r1', listId: 'personal', title: 'Water plants', recurrenceRules: [rule], due: '2026-05-01' });
    reminders.add({ id: 'r2', listId: 'shared', title: 'Not chosen' });
    await run();

    const created = [...reminders.reminders.values()].find((r) => r.clientId === 't1')!;
    expect(created).toMatchObject({ listId: 'personal', title: 'Call the bank', due: '2026-05-02' });
    expect([...reminders.reminders.values()].some((r) => r.clientId === 't2')).toBe(false);
    expect(task('t1')!.sourceTags).toEqual(['AppleReminders']);

    const water = store.getState().tasks.find((each) => each.title === 'Water plants')!;
    expect(water).toMatchObject({ projectId: 'p-home', recurrenceRules: [rule], sourceTags: ['AppleReminders'] });
    expect(remindersSyncOf(store.getState()).links[water.id]).toMatchObject({ reminderId: 'r1', externalId: 'ext-r1' });
    expect(store.getState().tasks.some((each) => each.title === 'Not chosen')).toBe(false);
    expect(remindersSyncOf(store.getState())).toMatchObject({ error: undefined, conflicts: 0 });

    const before = saves();
    await run();
    expect(saves()).toBe(before);
  });

  it('writes only the changed fields both ways and keeps the local side of a conflict', async () => {
    store.setState({ tasks: [todo('t1', { title: 'Plan #AppleReminders', notes: 'n' })] });
    await run();
    const id = remindersSyncOf(store.getState()).links.t1.reminderId;
    store.setState((state) => ({
      tasks: state.tasks.map((each) => (each.id === 't1' ? { ...each, title: 'Plan trip #AppleReminders' } : each)),
    }));
    reminders.reminders.set(id, { ...reminders.reminders.get(id)!, title: 'Plan holiday', completed: true });
    await run();

    expect(reminders.reminders.get(id)).toMatchObject({ title: 'Plan trip', completed: true });
    expect(task('t1')).toMatchObject({ status: 'done', inboxStage: '已完成' });
    expect(remindersSyncOf(store.getState()).conflicts).toBe(1);
  });

  it('removes an unchanged task whose reminder was deleted, and deletes the reminder of a removed task', async () => {
    store.setState({ tasks: [todo('t1', { title: 'A #AppleReminders' }), todo('t2', { title: 'B #AppleReminders' })] });
    await run();
    const links = remindersSyncOf(store.getState()).links;
    reminders.reminders.delete(links.t1.reminderId);
    store.setState((state) => ({ tasks: state.tasks.filter((each) => each.id !== 't2') }));
    await run();

    expect(task('t1')).toBeUndefined();
    expect(reminders.reminders.has(links.t2.reminderId)).toBe(false);
    expect(remindersSyncOf(store.getState()).links).toEqual({});
  });

  it('takes a repeat rule removed in the reminders store and does not send it back', async () => {
    const rule = { frequency: 'daily', interval: 1 };
    reminders.add({ id: 'r1', listId: 'personal', title: 'Stretch', due: '2026-05-01', recurrenceRules: [rule] });
    await run();
    const stretch = () => store.getState().tasks.find((each) => each.title === 'Stretch')!;
    expect(stretch().recurrenceRules).toEqual([rule]);

    reminders.reminders.set('r1', { ...reminders.reminders.get('r1')!, recurrenceRules: [] });
    await run();
    expect('recurrenceRules' in stretch()).toBe(false);
    await run();
    expect(reminders.reminders.get('r1')!.recurrenceRules).toEqual([]);
    expect(saves()).toBe(0);
  });

  it('stores the failure of a read and keeps the links', async () => {
    store.setState({ tasks: [todo('t1', { title: 'A #AppleReminders' })] });
    await run();
    reminders.request = () => Promise.reject(new Error('提醒事项请求超时'));
    await run();
    expect(remindersSyncOf(store.getState()).error).toBe('提醒事项请求超时');
    expect(Object.keys(remindersSyncOf(store.getState()).links)).toEqual(['t1']);
  });
});
