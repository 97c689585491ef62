import { beforeEach, describe, expect, it } from 'vitest';
import type { Task } from '../../workspace/records';
import { createWorkspaceStore, type WorkspaceStore } from '../../workspace/store';
import { defaultWorkspaceState } from '../../workspace/state';
import { unscheduledTask as todo } from '../../workspace/testing/tasks';
import { randomOperationId, syncCloudTasksOnce } from './engine';
import { patchTaskSync, taskSyncOf } from './settings';
import { createFakeTaskService, type FakeTaskService } from './testing/fakeTaskService';
import type { TaskProvider } from './types';

const LISTS = [
  { id: 'work', title: 'Work', writable: true },
  { id: 'home', title: 'Home', writable: true },
  { id: 'other', title: 'Other', writable: true },
];

describe('two-way task sync', () => {
  let store: WorkspaceStore;
  let service: FakeTaskService;
  let operationIds: number;

  const run = (provider: TaskProvider = 'todoist') =>
    syncCloudTasksOnce(
      { store, client: service, persist: () => Promise.resolve(), newOperationId: () => `op${(operationIds += 1)}` },
      provider,
    );
  const settings = (provider: TaskProvider = 'todoist') => taskSyncOf(store.getState(), provider);
  const task = (id: string) => store.getState().tasks.find((each) => each.id === id);
  const edit = (id: string, fields: Partial<Task>) =>
    store.setState((state) => ({ tasks: state.tasks.map((each) => (each.id === id ? { ...each, ...fields } : each)) }));

  function connect(provider: TaskProvider = 'todoist') {
    patchTaskSync(store, provider, {
      enabled: true,
      account: 'acct',
      connected: true,
      lists: LISTS,
      selectedIds: ['work', 'home'],
      defaultListId: 'work',
    });
  }

  /** One local task, exported and agreed on by both sides. */
  async function linkedTask(provider: TaskProvider = 'todoist') {
    store.setState({ tasks: [todo('t1', { title: 'Write report', notes: 'draft', due: '2026-03-01' })] });
    connect(provider);
    await run(provider);
    const link = settings(provider).links.t1;
    expect(link.reminderId).not.toBe('');
    return link.reminderId;
  }

  beforeEach(() => {
    store = createWorkspaceStore(defaultWorkspaceState());
    service = createFakeTaskService(LISTS.map((list) => ({ ...list })));
    operationIds = 0;
  });

  it('exports a local task to the default list and imports a remote one', async () => {
    service.add({ id: 'r1', listId: 'home', title: 'Buy milk', completed: true });
    service.add({ id: 'r2', listId: 'other', title: 'Not chosen' });
    store.setState({
      tasks: [todo('t1', { title: 'Write report', due: '2026-03-01T15:00' }), todo('idea', { inboxStage: '想法' })],
    });
    connect();
    await run();

    const created = [...service.items.values()].find((item) => item.clientId === 't1')!;
    expect(created).toMatchObject({ listId: 'work', title: 'Write report', due: '2026-03-01T15:00' });
    expect(settings().links.t1).toMatchObject({ reminderId: created.id, listId: 'work' });
    expect([...service.items.values()].some((item) => item.clientId === 'idea')).toBe(false);
    const imported = store.getState().tasks.find((each) => each.title === 'Buy milk')!;
    expect(imported).toMatchObject({ status: 'done', inboxStage: '已完成', hours: 1, sourceTags: ['Todoist'] });
    expect(store.getState().tasks.some((each) => each.title === 'Not chosen')).toBe(false);
    expect(task('t1')!.sourceTags).toEqual(['Todoist']);
    expect(settings()).toMatchObject({ error: undefined, conflicts: 0 });

    const saves = service.calls.filter((call) => call.action === 'save').length;
    await run();
    expect(service.calls.filter((call) => call.action === 'save').length).toBe(saves);
  });

  it('edited on both sides: the same field keeps the local text and counts a conflict, other fields join', async () => {
    const remoteId = await linkedTask();
    edit('t1', { title: 'Local title', priority: 1 });
    service.edit(remoteId, { title: 'Remote title', notes: 'remote notes' });
    await run();

    expect(task('t1')).toMatchObject({ title: 'Local title', notes: 'remote notes', priority: 1 });
    expect(service.items.get(remoteId)).toMatchObject({ title: 'Local title', notes: 'remote notes', priority: 1 });
    expect(settings().conflicts).toBe(1);
    expect(settings().links.t1.baseline).toMatchObject({ title: 'Local title', notes: 'remote notes' });
  });

  it('edited remotely only: the local task takes the change, completion included', async () => {
    const remoteId = await linkedTask();
    edit('t1', { inboxStage: '进行中' });
    await run();
    service.edit(remoteId, { completed: true, due: '2026-04-01' });
    await run();
    expect(task('t1')).toMatchObject({ status: 'done', inboxStage: '已完成', due: '2026-04-01' });
    service.edit(remoteId, { completed: false });
    await run();
    expect(task('t1')).toMatchObject({ status: 'unscheduled', inboxStage: '进行中' });
    expect(settings().conflicts).toBe(0);
  });

  it('deleted remotely: an unchanged local task goes, a changed one is created again with a conflict', async () => {
    const remoteId = await linkedTask('microsoft-todo');
    service.items.delete(remoteId);
    await run('microsoft-todo');
    expect(task('t1')).toBeUndefined();
    expect(settings('microsoft-todo').links.t1).toBeUndefined();

    const again = await linkedTask('microsoft-todo');
    service.items.delete(again);
    edit('t1', { title: 'Still needed' });
    await run('microsoft-todo');
    expect(task('t1')!.title).toBe('Still needed');
    const recreated = [...service.items.values()].find((item) => item.clientId === 't1')!;
    expect(recreated.title).toBe('Still needed');
    expect(settings('microsoft-todo').links.t1.reminderId).toBe(recreated.id);
    expect(settings('microsoft-todo').conflicts).toBe(1);
  });

  it('a Todoist item missing from a complete read pauses its link instead of deleting the task', async () => {
    const remoteId = await linkedTask('todoist');
    service.items.delete(remoteId);
    await run('todoist');
    expect(task('t1')).toBeDefined();
    expect(settings('todoist').unknownIds).toEqual([remoteId]);
    expect(service.calls.filter((call) => call.action !== 'read').map((call) => call.action)).toEqual(['save']);
  });

  it('deleted locally: the remote item is deleted with its last version, and comes back if the task does', async () => {
    const remoteId = await linkedTask();
    const before = service.items.get(remoteId)!;
    store.setState({ tasks: [] });
    await run();
    const call = service.calls.find((each) => each.action === 'delete')!;
    expect(call.payload).toMatchObject({ id: remoteId, listId: 'work', previous: before });
    expect(service.items.has(remoteId)).toBe(false);
    expect(settings().links.t1).toBeUndefined();
    expect(settings().retiredItems.t1.id).toBe(remoteId);

    store.setState({ tasks: [todo('t1', { title: 'Write report' })] });
    await run();
    const recreated = [...service.items.values()].find((item) => item.clientId === 't1')!;
    expect(service.calls.filter((each) => each.action === 'save').at(-1)!.payload.restore).toMatchObject({
      id: remoteId,
    });
    expect(settings().links.t1.reminderId).toBe(recreated.id);
    expect(settings().retiredItems.t1).toBeUndefined();
  });

  it('moved between lists: the link follows a chosen list, and an unchosen one pauses it without deleting', async () => {
    const remoteId = await linkedTask('microsoft-todo');
    await run('microsoft-todo');
    expect(task('t1')!.projectId).toBe('microsoft-todo-project:acct:work');
    service.edit(remoteId, { listId: 'home' });
    await run('microsoft-todo');
    expect(settings('microsoft-todo').links.t1.listId).toBe('home');
    expect(task('t1')).toBeDefined();

    service.edit(remoteId, { listId: 'other', title: 'Moved away' });
    await run('microsoft-todo');
    expect(task('t1')).toMatchObject({ title: 'Write report' });
    expect(service.calls.filter((each) => each.action === 'delete')).toHaveLength(0);
    expect(store.getState().tasks).toHaveLength(1);
  });

  it('a new list title renames its project only while the project keeps the old name', async () => {
    await linkedTask('microsoft-todo');
    service.lists[0].title = 'Job';
    await run('microsoft-todo');
    const project = () => store.getState().projects.find((p) => p.id === 'microsoft-todo-project:acct:work')!;
    expect(project().name).toBe('Job');
    store.setState((state) => ({
      projects: state.projects.map((p) => (p.id === project().id ? { ...p, name: 'Mine' } : p)),
    }));
    service.lists[0].title = 'Career';
    await run('microsoft-todo');
    expect(project().name).toBe('Mine');
  });

  it('a save that never got through is sent again with the same operation id', async () => {
    store.setState({ tasks: [todo('t1', { title: 'Once' })] });
    connect();
    service.failNext('unreachable');
    await run();
    expect(settings().error).toBe('network unreachable');
    const first = service.calls.find((call) => call.action === 'save')!.payload.operationId;
    expect(settings().operations.t1.id).toBe(first);

    await run();
    const saves = service.calls.filter((call) => call.action === 'save');
    expect(saves.map((call) => call.payload.operationId)).toEqual([first, first]);
    expect([...service.items.values()].filter((item) => item.clientId === 't1')).toHaveLength(1);
    expect(settings().operations).toEqual({});
    expect(settings().error).toBeUndefined();
  });

  it('a create whose reply was lost is found by its client id and not made twice', async () => {
    store.setState({ tasks: [todo('t1', { title: 'Once' })] });
    connect();
    service.failNext('lost-reply');
    await run();
    expect(settings().error).toBe('connection reset');
    await run();
    const made = [...service.items.values()].filter((item) => item.clientId === 't1');
    expect(made).toHaveLength(1);
    expect(settings().links.t1.reminderId).toBe(made[0].id);
    expect(settings().operations).toEqual({});
  });

  it('makes operation ids in the form the task services take: a UUID', () => {
    const ids = new Set(Array.from({ length: 50 }, randomOperationId));
    expect(ids.size).toBe(50);
    for (const id of ids) expect(id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('stops quietly when its settings change while it waits, and does nothing while off', async () => {
    store.setState({ tasks: [todo('t1')] });
    connect();
    const request = service.request;
    service.request = (provider, action, payload) => {
      if (action === 'read') patchTaskSync(store, 'todoist', { selectedIds: ['home'] });
      return request(provider, action, payload);
    };
    await run();
    expect(service.calls.filter((call) => call.action === 'save')).toHaveLength(0);
    expect(settings().error).toBeUndefined();

    patchTaskSync(store, 'todoist', { enabled: false });
    const calls = service.calls.length;
    await run();
    expect(service.calls.length).toBe(calls);
  });

  it('a Google task keeps its local priority and time of day', async () => {
    store.setState({ tasks: [todo('t1', { priority: 5, due: '2026-03-01T15:00' })] });
    patchTaskSync(store, 'google-tasks', {
      enabled: true,
      account: 'acct',
      connected: true,
      lists: LISTS,
      selectedIds: ['work'],
      exportDestinations: { t1: { account: 'acct', listId: 'work' } },
    });
    await run('google-tasks');
    const remote = [...service.items.values()][0];
    // The service holds dates only and no priority.
    service.edit(remote.id, { due: '2026-03-01', priority: 0 });
    const saves = service.calls.filter((call) => call.action === 'save').length;
    await run('google-tasks');
    expect(task('t1')).toMatchObject({ priority: 5, due: '2026-03-01T15:00' });
    expect(service.calls.filter((call) => call.action === 'save').length).toBe(saves);
  });
});
