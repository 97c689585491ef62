import { beforeEach, describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../../workspace/state';
import { createWorkspaceStore, type WorkspaceStore } from '../../workspace/store';
import { removeTask, updateTask } from '../../workspace/tasks';
import { syncCloudTasksOnce } from './engine';
import {
  IMPORT_ERRORS,
  deletedImportCount,
  runOneTimeImport,
  undoOneTimeImport,
  type ImportDeps,
  type ImportSelection,
} from './oneTimeImport';
import { patchRemindersSync, patchTaskSync, taskSyncOf } from './settings';
import { createFakeReminders, type FakeReminders } from './testing/fakeReminders';
import { createFakeTaskService, type FakeTaskService } from './testing/fakeTaskService';
import type { TaskProvider } from './types';

const LISTS = [
  { id: 'work', title: 'Work', writable: true },
  { id: 'shared', title: 'Shared', writable: false },
];

describe('one-time import', () => {
  let store: WorkspaceStore;
  let service: FakeTaskService;
  let reminders: FakeReminders;
  let saves: number;
  let deps: ImportDeps;

  const tasks = () => store.getState().tasks;
  const byTitle = (title: string) => tasks().find((task) => task.title === title);
  const selection = (fields: Partial<ImportSelection> = {}): ImportSelection => ({
    source: 'microsoft-todo',
    listIds: ['work', 'shared'],
    reimportDeleted: false,
    ...fields,
  });

  function connect(provider: TaskProvider = 'microsoft-todo') {
    patchTaskSync(store, provider, { account: 'me@example.com', connected: true, lists: LISTS });
  }

  beforeEach(() => {
    store = createWorkspaceStore({ ...defaultWorkspaceState(), owner: 'u1' });
    service = createFakeTaskService(LISTS.map((list) => ({ ...list })));
    reminders = createFakeReminders(LISTS);
    saves = 0;
    deps = {
      store,
      client: service,
      reminders,
      persist: () => {
        saves += 1;
        return Promise.resolve();
      },
      now: () => new Date('2026-04-10T08:00:00Z'),
    };
    store.setState({
      tasks: [{ id: 'old', title: 'Old', hours: 1, projectId: '', status: 'unscheduled', collectionOrder: -3 }],
    });
    service.add({ id: 'i1', listId: 'work', title: 'Parent', notes: 'body', due: '2026-04-12', priority: 1 });
    service.add({ id: 'i2', listId: 'work', title: 'Child', parentId: 'i1' });
    service.add({ id: 'i3', listId: 'shared', title: 'Read only, done', completed: true });
    service.add({ id: 'i4', listId: 'work', title: 'Gone remotely', deleted: true });
  });

  it('copies the chosen lists in one step, named after their items, without linking them', async () => {
    connect();
    const result = await runOneTimeImport(deps, selection());

    expect(result).toMatchObject({ taskIds: expect.any(Array), skipped: 0 });
    expect(result.taskIds).toHaveLength(3);
    const parent = byTitle('Parent')!;
    expect(parent).toMatchObject({
      id: 'task-import:microsoft-todo:me%40example.com:work:i1',
      oneTimeImport: true,
      sourceTags: ['MicrosoftToDo'],
      projectId: 'microsoft-todo-project:me%40example.com:work',
      notes: 'body',
      due: '2026-04-12',
      priority: 1,
      hours: 1,
      status: 'unscheduled',
      inboxStage: '待办',
      createdAt: '2026-04-10T08:00:00.000Z',
    });
    expect(byTitle('Child')).toMatchObject({ parentId: parent.id, projectId: parent.projectId });
    expect(byTitle('Read only, done')).toMatchObject({ status: 'done', inboxStage: '已完成' });
    expect(byTitle('Gone remotely')).toBeUndefined();
    // The open ones go above every other task, in the order read.
    expect([parent.collectionOrder, byTitle('Child')!.collectionOrder]).toEqual([-5, -4]);
    expect(
      store
        .getState()
        .projects.map((project) => project.name)
        .sort(),
    ).toEqual(['Shared', 'Work']);

    const settings = taskSyncOf(store.getState(), 'microsoft-todo');
    expect(settings.imported[parent.id]).toMatchObject({ reminderId: 'i1', listId: 'work' });
    expect(settings.imported[parent.id].baseline).toMatchObject({ title: 'Parent', notes: 'body' });
    expect(settings.links).toEqual({});
    expect(saves).toBe(1);

    // Imported already: a second run adds nothing.
    const again = await runOneTimeImport(deps, selection());
    expect(again).toMatchObject({ taskIds: [], skipped: 0 });
  });

  it('skips items imported before and deleted locally, and imports them again when asked', async () => {
    connect();
    const first = await runOneTimeImport(deps, selection());
    for (const id of first.taskIds) removeTask(store, id);
    expect(deletedImportCount(store.getState(), 'microsoft-todo')).toBe(3);

    const skipped = await runOneTimeImport(deps, selection());
    expect(skipped).toMatchObject({ taskIds: [], skipped: 3 });
    expect(byTitle('Parent')).toBeUndefined();

    const again = await runOneTimeImport(deps, selection({ reimportDeleted: true }));
    expect(again).toMatchObject({ skipped: 0 });
    expect(again.taskIds.sort()).toEqual(first.taskIds.sort());
    expect(byTitle('Parent')).toBeDefined();
  });

  it('leaves out items the two-way sync links already', async () => {
    connect();
    patchTaskSync(store, 'microsoft-todo', {
      links: {
        t9: { taskId: 't9', reminderId: 'i1', listId: 'work', baseline: {} as never, localCheckpoint: '' },
      },
    });
    const result = await runOneTimeImport(deps, selection({ listIds: ['work'] }));
    expect(result.taskIds.map((id) => id.split(':').pop())).toEqual(['i2']);
  });

  it('imports a Todoist inbox by its chosen sections, each into a project named after it', async () => {
    const inbox = { id: 'inbox', title: 'Inbox', writable: true, isInbox: true };
    patchTaskSync(store, 'todoist', {
      account: 'me',
      connected: true,
      lists: [inbox],
      sections: [
        { id: 's1', listId: 'inbox', title: 'Errands' },
        { id: 's2', listId: 'inbox', title: 'Later' },
      ],
    });
    service.add({ id: 'a', listId: 'inbox', title: 'In errands', sectionId: 's1' });
    service.add({ id: 'b', listId: 'inbox', title: 'In later', sectionId: 's2' });
    service.add({ id: 'c', listId: 'inbox', title: 'No section' });

    await runOneTimeImport(deps, selection({ source: 'todoist', listIds: ['inbox'], sectionIds: ['s1'] }));
    expect(byTitle('In errands')!.projectId).toBe('todoist-section:me:s1');
    expect(byTitle('In later')).toBeUndefined();
    expect(byTitle('No section')).toBeUndefined();
    expect(store.getState().projects).toEqual([
      { id: 'todoist-section:me:s1', name: 'Errands', color: '#e44332', weeklyGoalHours: 0 },
    ]);

    await runOneTimeImport(deps, selection({ source: 'todoist', listIds: ['inbox'], unsectioned: true }));
    expect(byTitle('No section')!.projectId).toBe('');
    expect(byTitle('In later')).toBeUndefined();
  });

  describe('refuses before changing anything', () => {
    const cases: { name: string; arrange: () => void; text: string }[] = [
      { name: 'an account not connected', arrange: () => undefined, text: IMPORT_ERRORS.notConnected },
      {
        name: 'a chosen list gone',
        arrange: () => {
          connect();
          patchTaskSync(store, 'microsoft-todo', { lists: [LISTS[0]] });
        },
        text: IMPORT_ERRORS.listGone,
      },
      {
        name: 'a partial snapshot',
        arrange: () => {
          connect();
          const read = service.request;
          service.request = <T>(provider: TaskProvider, action: string, payload: unknown) =>
            read<T>(provider, action, payload).then((answer) => ({ ...answer, full: false }));
        },
        text: IMPORT_ERRORS.notFull,
      },
      {
        name: 'an account changed during the read',
        arrange: () => {
          connect();
          const read = service.request;
          service.request = <T>(provider: TaskProvider, action: string, payload: unknown) => {
            patchTaskSync(store, 'microsoft-todo', { account: 'other@example.com' });
            return read<T>(provider, action, payload);
          };
        },
        text: IMPORT_ERRORS.changed,
      },
      {
        name: 'another workspace loaded during the read',
        arrange: () => {
          connect();
          const read = service.request;
          service.request = <T>(provider: TaskProvider, action: string, payload: unknown) => {
            store.setState({ owner: 'u2' });
            return read<T>(provider, action, payload);
          };
        },
        text: IMPORT_ERRORS.changed,
      },
      {
        name: 'an archived target project',
        arrange: () => {
          connect();
          store.setState({
            projects: [
              {
                id: 'microsoft-todo-project:me%40example.com:work',
                name: 'Work',
                color: '#000',
                weeklyGoalHours: 0,
                archived: true,
              },
            ],
          });
        },
        text: IMPORT_ERRORS.projectGone,
      },
    ];
    it.each(cases)('$name', async ({ arrange, text }) => {
      arrange();
      const before = store.getState().tasks;
      await expect(runOneTimeImport(deps, selection())).rejects.toThrow(text);
      expect(store.getState().tasks).toBe(before);
      expect(saves).toBe(0);
    });
  });

  it('undoes the untouched tasks, keeps one renamed since, and the project it still uses', async () => {
    connect();
    const result = await runOneTimeImport(deps, selection({ listIds: ['work'] }));
    const parent = byTitle('Parent')!;
    updateTask(store, parent.id, { title: 'Parent, renamed' });
    store.setState((state) => ({
      tasks: [
        ...state.tasks,
        { id: 'mine', title: 'Mine', hours: 1, projectId: parent.projectId, status: 'unscheduled', parentId: 'x' },
      ],
    }));
    const child = byTitle('Child')!;
    store.setState((state) => ({
      tasks: state.tasks.map((task) => (task.id === 'mine' ? { ...task, parentId: child.id } : task)),
    }));

    const undone = await undoOneTimeImport(deps, result);
    expect(undone).toEqual({ removed: 1, kept: 1 });
    expect(byTitle('Child')).toBeUndefined();
    // The child of a removed task moves up to the nearest remaining ancestor.
    expect(byTitle('Mine')!.parentId).toBe(parent.id);
    expect(store.getState().projects.map((project) => project.id)).toEqual([parent.projectId]);
    const { imported } = taskSyncOf(store.getState(), 'microsoft-todo');
    expect(Object.keys(imported)).toEqual([parent.id]);
  });

  it('removes the projects it made when nothing uses them any more', async () => {
    connect();
    const result = await runOneTimeImport(deps, selection());
    expect(await undoOneTimeImport(deps, result)).toEqual({ removed: 3, kept: 0 });
    expect(store.getState().projects).toEqual([]);
    expect(tasks().map((task) => task.id)).toEqual(['old']);
    expect(deletedImportCount(store.getState(), 'microsoft-todo')).toBe(0);
  });

  it('imports reminders of the chosen lists with their repeat rules, into the mapped project', async () => {
    store.setState({ projects: [{ id: 'p1', name: 'Errands', color: '#000', weeklyGoalHours: 0 }] });
    patchRemindersSync(store, { lists: LISTS, projectByList: { work: 'p1' } });
    const rule = { frequency: 'daily', interval: 2 };
    reminders.add({ id: 'r1', listId: 'work', title: 'Stretch', due: '2026-04-11', recurrenceRules: [rule] });
    reminders.add({ id: 'r2', listId: 'shared', title: 'Elsewhere' });
    const result = await runOneTimeImport(deps, selection({ source: 'apple-reminders', listIds: ['work'] }));
    expect(result.taskIds).toEqual(['task-import:apple-reminders::work:r1']);
    expect(byTitle('Stretch')).toMatchObject({
      projectId: 'p1',
      recurrenceRules: [rule],
      sourceTags: ['AppleReminders'],
      oneTimeImport: true,
    });
    expect(reminders.calls.find((call) => call.action === 'read')!.payload).toEqual({ listIds: ['work'] });
  });

  it('lets the two-way sync adopt an imported task instead of importing its item again', async () => {
    connect('dida');
    await runOneTimeImport(deps, selection({ source: 'dida', listIds: ['work'] }));
    const id = byTitle('Parent')!.id;
    updateTask(store, id, { title: 'Parent, edited here' });
    patchTaskSync(store, 'dida', { enabled: true, selectedIds: ['work'] });
    await syncCloudTasksOnce({ store, client: service, persist: () => Promise.resolve() }, 'dida');

    expect(tasks().filter((task) => task.title.startsWith('Parent'))).toHaveLength(1);
    expect(byTitle('Parent, edited here')!.oneTimeImport).toBeUndefined();
    const settings = taskSyncOf(store.getState(), 'dida');
    expect(settings.links[id]).toMatchObject({ reminderId: 'i1' });
    expect(settings.imported[id]).toBeUndefined();
    expect(service.items.get('i1')!.title).toBe('Parent, edited here');
  });
});
