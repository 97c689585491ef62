import { describe, expect, it } from 'vitest';
import type { Task } from './records';
import { defaultWorkspaceState } from './state';
import { createWorkspaceStore } from './store';
import { unscheduledTask as task } from './testing/tasks';
import {
  addTask,
  associateTaskProject,
  insertTaskAfter,
  removeTask,
  reorderTask,
  setInboxStage,
  toggleTask,
} from './tasks';

function storeWith(tasks: Task[]) {
  return createWorkspaceStore({
    ...defaultWorkspaceState(),
    tasks,
    projects: [{ id: 'p', name: 'P', color: '#000', weeklyGoalHours: 0 }],
  });
}

const get = (store: ReturnType<typeof storeWith>, id: string) => store.getState().tasks.find((t) => t.id === id);

describe('task actions of the store', () => {
  it('a new to-do goes above the others and an idea gets its origin', () => {
    const store = storeWith([task('a', { collectionOrder: -3 })]);
    const todo = addTask(store, { title: 'new' });
    const idea = addTask(store, { title: 'idea', inboxStage: '想法' });
    expect(get(store, todo)).toMatchObject({ collectionOrder: -4, origin: 'task', inboxStage: '待办' });
    expect(get(store, idea)).toMatchObject({ origin: 'idea', inboxStage: '想法' });
    expect(get(store, idea)!.collectionOrder).toBeUndefined();
  });

  it('only an idea without time boxes goes back to the ideas; done and reopened carry the subtasks', () => {
    const store = storeWith([task('t'), task('i', { origin: 'idea' }), task('c', { parentId: 'i' })]);
    setInboxStage(store, 't', '想法');
    expect(get(store, 't')!.inboxStage).toBe('待办');
    setInboxStage(store, 'i', '已完成');
    expect([get(store, 'i')!.status, get(store, 'c')!.status]).toEqual(['done', 'done']);
    toggleTask(store, 'i');
    expect([get(store, 'i')!.inboxStage, get(store, 'c')!.status]).toEqual(['待办', 'unscheduled']);
  });

  it('removes a task with its subtasks, or moves its children up when asked', () => {
    const store = storeWith([task('g'), task('p', { parentId: 'g' }), task('c', { parentId: 'p' })]);
    removeTask(store, 'p', { preserveChildren: true });
    expect(get(store, 'c')!.parentId).toBe('g');
    removeTask(store, 'g');
    expect(store.getState().tasks).toEqual([]);
  });

  it('reorders within the collection, refusing a move between the inbox and the task list', () => {
    const store = storeWith([task('a'), task('b'), task('idea', { inboxStage: '想法', origin: 'idea' })]);
    reorderTask(store, 'b', 'a', 'before');
    expect(store.getState().tasks.map((t) => t.id)).toEqual(['b', 'a', 'idea']);
    reorderTask(store, 'idea', 'a', 'inside');
    expect(get(store, 'idea')!.parentId).toBeUndefined();
    reorderTask(store, 'b', 'a', 'inside');
    expect(get(store, 'b')!.parentId).toBe('a');
    reorderTask(store, 'a', 'b', 'inside');
    expect(get(store, 'a')!.parentId).toBeUndefined();
  });

  it('a task dropped next to or inside a task of another project joins that project with its subtree', () => {
    const store = storeWith([
      task('t'),
      task('c', { parentId: 't' }),
      task('anchor', { projectId: 'p' }),
      task('folder', { projectId: 'p' }),
    ]);
    reorderTask(store, 't', 'anchor', 'after');
    expect(store.getState().tasks.map((each) => [each.id, each.projectId, each.parentId])).toEqual([
      ['c', 'p', 't'],
      ['anchor', 'p', undefined],
      ['t', 'p', undefined],
      ['folder', 'p', undefined],
    ]);
    reorderTask(store, 'folder', 'c', 'inside');
    expect([get(store, 'folder')!.parentId, get(store, 'folder')!.projectId]).toEqual(['c', 'p']);
  });

  it('moves a task with its descendants into a project, leaving a parent elsewhere', () => {
    const store = storeWith([task('root'), task('t', { parentId: 'root' }), task('c', { parentId: 't' })]);
    associateTaskProject(store, 't', 'p');
    expect([get(store, 't')!.projectId, get(store, 'c')!.projectId, get(store, 'root')!.projectId]).toEqual([
      'p',
      'p',
      '',
    ]);
    expect(get(store, 't')!.parentId).toBeUndefined();
    associateTaskProject(store, 't', 'missing');
    expect(get(store, 't')!.projectId).toBe('p');
  });

  it('inserts an empty sibling after a task and opens it', () => {
    const store = storeWith([
      task('a', { createdAt: '2026-01-01' }),
      task('b', { createdAt: '2026-01-02', parentId: 'a' }),
    ]);
    const id = insertTaskAfter(store, 'b')!;
    expect(store.getState().tasks.map((t) => t.id)).toEqual(['a', 'b', id]);
    expect(get(store, id)).toMatchObject({ title: '', hours: 0, parentId: 'a', inboxStage: '待办' });
    expect(store.getState().inlineTaskId).toBe(id);
    expect(insertTaskAfter(store, 'missing')).toBeUndefined();
  });
});
