import { describe, expect, it } from 'vitest';
import type { Block, Task } from '../workspace/records';
import { compareInCollection, insertAfter, moveIds, sortedInCollection, taskTree, topOrders } from './collection';
import { isInboxTask, nextTaskStage, taskListTasks, taskSource, taskStage, tasksById, withStage } from './stages';
import { composeTitle, taskTags, titleTagMemorySize, titleTags, titleTextKeepingLines } from './tags';

function task(id: string, fields: Partial<Task> = {}): Task {
  return { id, title: id, hours: 1, projectId: '', status: 'unscheduled', inboxStage: '想法', ...fields };
}

function box(taskId: string, fields: Partial<Block> = {}): Block {
  return {
    id: `b-${taskId}`,
    title: '',
    date: '2026-01-05',
    startMin: 600,
    endMin: 660,
    category: 'focus',
    status: 'confirmed',
    taskId,
    ...fields,
  };
}

describe('stages', () => {
  it.each([
    [{ status: 'done', inboxStage: '想法' }, '已完成'],
    [{ status: 'unscheduled', inboxStage: '已完成' }, '待办'],
    [{ status: 'scheduled', inboxStage: '进行中' }, '进行中'],
    [{ status: 'unscheduled', inboxStage: undefined }, '想法'],
  ])('%o is at %s', (fields, stage) => {
    expect(taskStage(task('t', fields))).toBe(stage);
  });

  it('cycles the task stages and sets status and completion day', () => {
    expect(['待办', '进行中', '已完成'].map(nextTaskStage)).toEqual(['进行中', '已完成', '待办']);
    const done = withStage(task('t'), '已完成', '2026-01-02');
    expect(done).toMatchObject({ status: 'done', doneOn: '2026-01-02', inboxStage: '已完成' });
    expect(withStage(done, '已完成', '2026-02-02').doneOn).toBe('2026-01-02');
    const reopened = withStage({ ...done, blockIds: ['b'] }, '待办');
    expect(reopened).toMatchObject({ status: 'scheduled', inboxStage: '待办' });
    expect('doneOn' in reopened).toBe(false);
  });
});

describe('ideas inbox', () => {
  it('holds project ideas until they get a confirmed time box', () => {
    const idea = task('a', { projectId: 'p' });
    expect(isInboxTask(idea, [], tasksById([idea]))).toBe(true);
    expect(isInboxTask(idea, [box('a')], tasksById([idea]))).toBe(false);
    expect(isInboxTask(idea, [box('a', { status: 'suggested' })], tasksById([idea]))).toBe(true);
    const todo = task('b', { projectId: 'p', inboxStage: '待办' });
    expect(isInboxTask(todo, [], tasksById([todo]))).toBe(false);
  });

  it('keeps a subtask with its top-most ancestor, and stops at cycles and missing parents', () => {
    const root = task('r');
    const child = task('c', { parentId: 'r', inboxStage: '待办' });
    const grandchild = task('g', { parentId: 'c', inboxStage: '进行中' });
    const all = [root, child, grandchild];
    expect(isInboxTask(grandchild, [], tasksById(all))).toBe(true);
    expect(isInboxTask(child, [box('c')], tasksById(all))).toBe(false);
    const x = task('x', { parentId: 'y', inboxStage: '待办' });
    const y = task('y', { parentId: 'x', inboxStage: '待办' });
    expect(isInboxTask(x, [], tasksById([x, y]))).toBe(false);
    expect(isInboxTask(task('o', { parentId: 'gone', inboxStage: '待办' }), [], new Map())).toBe(false);
  });

  it('the task list shows everything else, ideas as to-dos, with stable copies', () => {
    const idea = task('i', { noteSource: { date: '2026-01-01', lineId: 'l' } });
    const done = task('d', { status: 'done', inboxStage: '已完成' });
    const inbox = task('n');
    const tasks = [idea, done, inbox];
    const shown = taskListTasks(tasks, []);
    expect(shown.map((t) => [t.id, t.inboxStage])).toEqual([
      ['i', '待办'],
      ['d', '已完成'],
    ]);
    expect(shown[1]).toBe(done);
    expect(taskListTasks(tasks, [])[0]).toBe(shown[0]);
  });

  it.each([
    [task('a', { origin: 'note' }), [], 'note'],
    [task('a', { projectId: 'p' }), [], 'project:p'],
    [task('a'), [box('a')], 'calendar'],
    [task('a', { blockIds: ['x'] }), [], 'calendar'],
    [task('a'), [], 'none'],
  ] as [Task, Block[], string][])('source of %o is %s', (t, blocks, source) => {
    expect(taskSource(t, blocks)).toBe(source);
  });
});

describe('collection order', () => {
  it('puts unplaced tasks first in the inbox and last elsewhere', () => {
    const placed = task('p', { collectionOrder: 0 });
    const loose = task('l', { createdAt: '2026-01-01T10:00:00Z' });
    expect(sortedInCollection([placed, loose], true).map((t) => t.id)).toEqual(['l', 'p']);
    expect(sortedInCollection([placed, loose], false).map((t) => t.id)).toEqual(['p', 'l']);
  });

  it('orders by creation, date-only as local midnight, unreadable first', () => {
    const a = task('a', { createdAt: '2026-01-02' });
    const b = task('b', { createdAt: new Date(2026, 0, 2, 8).toISOString() });
    const c = task('c', { createdAt: 'soon' });
    expect(sortedInCollection([b, a, c], false).map((t) => t.id)).toEqual(['c', 'a', 'b']);
    expect(sortedInCollection([a, b, c], true).map((t) => t.id)).toEqual(['c', 'b', 'a']);
    expect(compareInCollection(c, task('d'), true)).toBe(0);
  });

  it('gives new top positions below the smallest', () => {
    expect(topOrders([task('a', { collectionOrder: 3 }), task('b', { collectionOrder: 5 })], 2)).toEqual([-2, -1]);
    expect(topOrders([task('a', { collectionOrder: -4 })], 2)).toEqual([-6, -5]);
  });

  it.each([
    [['a', 'b', 'c'], ['c', 'a'], 'b', 'before', ['a', 'c', 'b']],
    [['a', 'b', 'c'], ['a'], 'c', 'after', ['b', 'c', 'a']],
    [['a', 'b', 'c'], ['b', 'zz'], 'b', 'after', ['a', 'b', 'c']],
    [['a', 'b', 'c'], ['a'], 'zz', 'after', ['a', 'b', 'c']],
  ] as [string[], string[], string, 'before' | 'after', string[]][])(
    'moves %o: %o %s %s',
    (order, moved, target, where, out) => {
      expect(moveIds(order, moved, target, where)).toEqual(out);
    },
  );

  it('inserts after a task and renumbers the collection', () => {
    const tasks = [task('a', { collectionOrder: 5 }), task('b', { collectionOrder: 1 })];
    const out = insertAfter(tasks, 'b', task('n'), false);
    expect(out.map((t) => [t.id, t.collectionOrder])).toEqual([
      ['a', 2],
      ['b', 0],
      ['n', 1],
    ]);
    expect(insertAfter(tasks, 'missing', task('n'), false)).toEqual(tasks);
  });

  it('lays tasks out as a tree, hiding collapsed children and surviving cycles', () => {
    const tasks = [
      task('c', { parentId: 'p' }),
      task('p'),
      task('q', { parentId: 'gone' }),
      task('x', { parentId: 'y' }),
      task('y', { parentId: 'x' }),
    ];
    expect(taskTree(tasks).map((r) => [r.task.id, r.depth, r.hasChildren])).toEqual([
      ['p', 0, true],
      ['c', 1, false],
      ['q', 0, false],
    ]);
    expect(taskTree(tasks, new Set(['p'])).map((r) => r.task.id)).toEqual(['p', 'q']);
  });
});

describe('title tags', () => {
  it('reads tags at the start or after white space only', () => {
    expect(titleTags('写 #工作 周报 #a/b-c #工作 x#no')).toEqual({ tags: ['工作', 'a/b-c'], text: '写 周报 x#no' });
    expect(titleTextKeepingLines('第一行 #t \n  第二行')).toBe('第一行\n第二行');
    expect(taskTags({ title: 'a #x', sourceTags: ['Todoist', 'x'] })).toEqual(['x', 'Todoist']);
    expect(composeTitle('  做事 ', [' #x', 'y', '', 'x'])).toBe('做事 #x #y');
  });

  it('starts its memory over once it holds 5000 titles, with the same answers', () => {
    for (let i = 0; titleTagMemorySize() < 5000; i += 1) titleTags(`fill ${i} #t`);
    expect(titleTags('after the limit #z')).toEqual({ tags: ['z'], text: 'after the limit' });
    expect(titleTagMemorySize()).toBe(1);
  });
});
