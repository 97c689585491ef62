import { beforeEach, describe, expect, it } from 'vitest';
import type { Project } from '../../workspace/records';
import { createWorkspaceStore, type WorkspaceStore } from '../../workspace/store';
import { defaultWorkspaceState } from '../../workspace/state';
import { unscheduledTask as todo } from '../../workspace/testing/tasks';
import { syncCloudTasksOnce } from './engine';
import { patchTaskSync, taskSyncOf } from './settings';
import { createFakeTaskService, type FakeTaskService } from './testing/fakeTaskService';
import {
  chooseInbox,
  chooseOtherLists,
  chooseSection,
  chooseUnsectioned,
  inboxState,
  otherListsState,
} from './todoistSections';
import type { RemoteList, TaskSyncSettings } from './types';

function project(id: string, fields: Partial<Project> = {}): Project {
  return { id, name: id, color: '#000000', weeklyGoalHours: 0, ...fields };
}

describe('Todoist sections and projects in the sync', () => {
  let store: WorkspaceStore;
  let service: FakeTaskService;
  let operationIds: number;
  const run = () =>
    syncCloudTasksOnce(
      { store, client: service, persist: () => Promise.resolve(), newOperationId: () => `op${(operationIds += 1)}` },
      'todoist',
    );
  const settings = () => taskSyncOf(store.getState(), 'todoist');
  const taskTitled = (title: string) => store.getState().tasks.find((task) => task.title === title);
  const projectNamed = (id: string) => store.getState().projects.find((each) => each.id === id);
  const calls = (action: string) => service.calls.filter((call) => call.action === action);

  function connect(fields: Partial<TaskSyncSettings>) {
    patchTaskSync(store, 'todoist', {
      enabled: true,
      account: 'me@x',
      connected: true,
      lists: service.lists.map((list) => ({ ...list })),
      ...fields,
    });
  }

  beforeEach(() => {
    store = createWorkspaceStore(defaultWorkspaceState());
    operationIds = 0;
  });

  describe('inbox sections', () => {
    beforeEach(() => {
      service = createFakeTaskService([
        { id: 'inbox', title: 'Inbox', writable: true, isInbox: true },
        { id: 'work', title: 'Work', writable: true, isInbox: false },
      ]);
      service.sections = [
        { id: 's1', listId: 'inbox', title: 'Errands', deleted: false },
        { id: 's2', listId: 'inbox', title: 'Reading', deleted: false },
        { id: 's3', listId: 'inbox', title: 'Old', deleted: true },
      ];
      service.add({ id: 'r1', listId: 'inbox', sectionId: 's1', title: 'Milk' });
      service.add({ id: 'r2', listId: 'inbox', sectionId: 's2', title: 'Book' });
      service.add({ id: 'r3', listId: 'inbox', title: 'Loose' });
      service.add({ id: 'r4', listId: 'inbox', parentId: 'r1', title: 'Oat milk' });
      service.add({ id: 'r5', listId: 'work', title: 'Report' });
      connect({ selectedIds: ['inbox', 'work'], selectedSectionIds: ['s1'], syncInboxUnsectioned: false });
    });

    it('syncs only the chosen sections, each as a project, subtasks with their parent', async () => {
      await run();
      expect(settings().error).toBeUndefined();
      const section = 'todoist-section:me%40x:s1';
      expect(projectNamed(section)).toMatchObject({ name: 'Errands', color: '#e44332' });
      expect(projectNamed('todoist-section:me%40x:s2')).toBeUndefined();
      expect(taskTitled('Milk')?.projectId).toBe(section);
      expect(taskTitled('Oat milk')?.projectId).toBe(section);
      expect(taskTitled('Report')?.projectId).toBe('todoist-project:me%40x:work');
      expect(taskTitled('Book')).toBeUndefined();
      expect(taskTitled('Loose')).toBeUndefined();
      expect(settings().sections?.map((each) => each.id)).toEqual(['s1', 's2', 's3']);
    });

    it('lets the section name the project and leaves a task the user moved where it is', async () => {
      await run();
      service.sections[0] = { ...service.sections[0], title: 'Shopping' };
      const mine = project('mine');
      store.setState((state) => ({
        projects: [...state.projects, mine],
        tasks: state.tasks.map((task) => (task.title === 'Milk' ? { ...task, projectId: 'mine' } : task)),
      }));
      await run();
      expect(projectNamed('todoist-section:me%40x:s1')?.name).toBe('Shopping');
      expect(taskTitled('Milk')?.projectId).toBe('mine');
      expect(taskTitled('Oat milk')?.projectId).toBe('todoist-section:me%40x:s1');
    });

    it('takes in the unsectioned tasks once chosen, and deletes nothing when a section is left', async () => {
      await run();
      patchTaskSync(store, 'todoist', { syncInboxUnsectioned: true });
      await run();
      expect(taskTitled('Loose')?.projectId).toBe('');

      const milk = taskTitled('Milk')!;
      patchTaskSync(store, 'todoist', { selectedSectionIds: [] });
      store.setState((state) => ({ tasks: state.tasks.filter((task) => task.id !== milk.id) }));
      await run();
      expect(settings().error).toBeUndefined();
      expect(calls('delete')).toEqual([]);
      expect(service.items.has('r1')).toBe(true);
      expect(taskTitled('Milk')).toBeUndefined();
    });
  });

  it('reads everything again while a cached open item lacks its parent', async () => {
    service = createFakeTaskService([{ id: 'work', title: 'Work', writable: true, isInbox: false }]);
    const cached = { id: 'r1', listId: 'work', title: 'Old', notes: '', priority: 0, completed: false, version: 'v0' };
    connect({ selectedIds: ['work'], sections: [], cursor: 'c0', cache: { r1: cached } });
    await run();
    patchTaskSync(store, 'todoist', { cursor: 'c0', cache: { r1: { ...cached, parentId: null } } });
    await run();
    expect(calls('read').map((call) => call.payload.cursor)).toEqual([null, 'c0']);
  });

  describe('projects exported as Todoist projects', () => {
    beforeEach(() => {
      service = createFakeTaskService([{ id: 'inbox', title: 'Inbox', writable: true, isInbox: true }]);
      store.setState({
        projects: [
          project('garden', { name: 'Garden' }),
          project('empty', { name: 'Empty' }),
          project('old', { name: 'Old', archived: true }),
          project('ideas', { name: 'Ideas' }),
          project('blank', { name: '  ' }),
        ],
        tasks: [
          todo('plant', { title: 'Plant', projectId: 'garden' }),
          todo('water', { title: 'Water', projectId: 'garden' }),
          todo('relic', { title: 'Relic', projectId: 'old' }),
          todo('thought', { title: 'Thought', projectId: 'ideas', inboxStage: '想法', origin: 'idea' }),
          todo('nameless', { title: 'Nameless', projectId: 'blank' }),
        ],
      });
      connect({ selectedIds: [], exportProjects: true });
    });

    it('makes one Todoist project per project with tasks to create, and creates its tasks there', async () => {
      await run();
      expect(settings().error).toBeUndefined();
      expect(calls('create-project').map((call) => call.payload)).toEqual([
        { account: 'me@x', projectId: 'garden', title: 'Garden', operationId: 'op1' },
      ]);
      const list = service.lists.find((each) => each.title === 'Garden')!;
      expect(settings().exportProjectIds).toEqual({ garden: list.id });
      expect(settings().projectByList[list.id]).toBe('garden');
      expect(settings().selectedIds).toContain(list.id);
      expect(settings().operations).toEqual({});
      const saved = calls('save').map((call) => [call.payload.clientId, call.payload.listId]);
      expect(saved).toEqual([
        ['plant', list.id],
        ['water', list.id],
      ]);
      expect(store.getState().tasks.find((task) => task.id === 'plant')?.projectId).toBe('garden');
      expect(projectNamed(`todoist-project:me%40x:${list.id}`)).toBeUndefined();

      await run();
      expect(calls('create-project')).toHaveLength(1);
      expect(calls('save')).toHaveLength(2);
    });

    it('repeats an export cut off mid-way with the same operation id, making one project', async () => {
      service.failNext('lost-reply');
      await run();
      expect(settings().error).toBe('connection reset');
      expect(settings().operations['project:garden']).toEqual({
        id: 'op1',
        signature: JSON.stringify(['create-project', 'garden']),
      });
      await run();
      expect(settings().error).toBeUndefined();
      expect(calls('create-project').map((call) => call.payload.operationId)).toEqual(['op1', 'op1']);
      expect(service.lists.filter((each) => each.title === 'Garden')).toHaveLength(1);
    });

    it('takes a list that already stands for the project instead of making another', async () => {
      const list: RemoteList = { id: 'g1', title: 'Garden (old)', writable: true, isInbox: false };
      service.lists.push(list);
      connect({ selectedIds: [], exportProjects: true, projectByList: { g1: 'garden' } });
      await run();
      expect(calls('create-project')).toEqual([]);
      expect(settings().exportProjectIds).toEqual({ garden: 'g1' });
      expect(calls('save').map((call) => call.payload.listId)).toEqual(['g1', 'g1']);
    });
  });
});

describe('choosing Todoist inbox sections', () => {
  const base: TaskSyncSettings = {
    ...taskSyncOf({ taskSync: {} }, 'todoist'),
    lists: [
      { id: 'inbox', title: '收件箱', writable: true },
      { id: 'work', title: 'Work', writable: true, isInbox: false },
      { id: 'shared', title: 'Shared', writable: false, isInbox: false },
    ],
    sections: [
      { id: 's1', listId: 'inbox', title: 'A' },
      { id: 's2', listId: 'inbox', title: 'B' },
      { id: 'gone', listId: 'inbox', title: 'C', deleted: true },
    ],
  };
  const apply = (settings: TaskSyncSettings, change: Partial<TaskSyncSettings>) => ({ ...settings, ...change });

  it('takes the whole inbox with its sections and unsectioned tasks, or none of it', () => {
    const all = apply(base, chooseInbox(base, 'inbox', true));
    expect(all).toMatchObject({ selectedIds: ['inbox'], selectedSectionIds: ['s1', 's2'], syncInboxUnsectioned: true });
    expect(inboxState(all, 'inbox')).toBe('all');
    const none = apply(all, chooseInbox(all, 'inbox', false));
    expect(none).toMatchObject({ selectedIds: [], selectedSectionIds: [], syncInboxUnsectioned: false });
    expect(inboxState(none, 'inbox')).toBe('none');
  });

  it('adds the inbox with a section and drops it when nothing of it stays chosen', () => {
    const one = apply(base, chooseSection(base, 'inbox', 's2', true));
    expect(one).toMatchObject({ selectedIds: ['inbox'], selectedSectionIds: ['s2'], syncInboxUnsectioned: false });
    expect(inboxState(one, 'inbox')).toBe('some');
    const none = apply(one, chooseSection(one, 'inbox', 's2', false));
    expect(none.selectedIds).toEqual([]);

    const loose = apply(base, chooseUnsectioned(base, 'inbox', true));
    expect(loose).toMatchObject({ selectedIds: ['inbox'], selectedSectionIds: [], syncInboxUnsectioned: true });
    const withSection = apply(loose, chooseSection(loose, 'inbox', 's1', true));
    const sectionOnly = apply(withSection, chooseUnsectioned(withSection, 'inbox', false));
    expect(sectionOnly.selectedIds).toEqual(['inbox']);
    expect(apply(sectionOnly, chooseSection(sectionOnly, 'inbox', 's1', false)).selectedIds).toEqual([]);
  });

  it('chooses the other writable lists together', () => {
    const chosen = apply(base, { selectedIds: chooseOtherLists(base, true) });
    expect(chosen.selectedIds).toEqual(['work']);
    expect(otherListsState(chosen)).toBe('all');
    expect(otherListsState(apply(chosen, { selectedIds: [] }))).toBe('none');
  });
});
