import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import type { Task } from '../workspace/records';
import {
  changedEntries,
  deriveTimelineItems,
  entryLabel,
  filterEntries,
  readEntries,
  type TimelineEntry,
} from './timelineModel';

const task = (id: string, change: Partial<Task> = {}): Task => ({
  id,
  projectId: 'p',
  title: id,
  hours: 1,
  status: 'todo',
  inboxStage: '待办',
  ...change,
});

describe('timeline entries', () => {
  it('derives tasks and check-box lines, and records only status changes', () => {
    const state = defaultWorkspaceState();
    const before = {
      ...state,
      projects: [{ id: 'p', name: 'Launch', color: '', weeklyGoalHours: 0 }],
      tasks: [task('a', { notes: '- [ ] draft #copy\n[[linked]]' }), task('b')],
      dailyNotes: {
        '2026-03-02': [
          { id: 'l1', text: 'call #phone', indent: 0, todo: false },
          { id: 'l2', text: 'linked', indent: 0, todo: false, taskId: 'b' },
          { id: 'welcome-guide-1', text: 'try me', indent: 0, todo: false },
        ],
      },
    } as typeof state;
    const after = {
      ...before,
      // A line added above the draft leaves the draft's key as it was.
      tasks: [task('a', { status: 'done', notes: '- [ ] new\n- [x] draft #copy\n[[linked]]' }), task('b')],
      dailyNotes: {
        '2026-03-02': [
          { id: 'l1', text: 'call #phone', indent: 0, todo: false, doing: true },
          { id: 'welcome-guide-1', text: 'try me', indent: 0, todo: true },
        ],
      },
    } as typeof state;
    const first = deriveTimelineItems(before);
    expect([...first.keys()].sort()).toEqual([
      'day:2026-03-02:l1',
      'day:2026-03-02:welcome-guide-1',
      'task:a',
      'task:a:todo:draft #copy:0',
      'task:b',
    ]);
    let n = 0;
    const entries = changedEntries(first, deriveTimelineItems(after), 5, () => `e${++n}`);
    expect(entries.map((e) => [e.key, e.before, e.status, e.target, e.targetId, e.tags, e.projectName])).toEqual([
      ['task:a', 'todo', 'done', 'task', 'a', [], 'Launch'],
      ['task:a:todo:draft #copy:0', 'todo', 'done', 'task', 'a', ['copy'], 'Launch'],
      ['day:2026-03-02:l1', 'todo', 'doing', 'day', '2026-03-02', ['phone'], undefined],
      ['day:2026-03-02:welcome-guide-1', 'todo', 'done', 'task', 'welcome-guide-task', [], undefined],
    ]);
  });

  it('leaves out stored entries that lack a field or hold a value outside the sets', () => {
    const good = {
      id: '1',
      key: 'task:a',
      at: 2,
      title: 'A',
      targetId: 'a',
      target: 'task',
      status: 'done',
      before: 'todo',
      tags: [],
    };
    expect(
      readEntries([
        good,
        { ...good, id: '2', status: 'finished' },
        { ...good, id: '3', target: 'page' },
        { ...good, id: '4', at: 9 },
      ]),
    ).toHaveLength(2);
    expect(readEntries([good, { ...good, id: '4', at: 9 }])[0].id).toBe('4');
  });

  it.each([
    ['done', 'todo', 'completed'],
    ['todo', 'done', 'reopened'],
    ['doing', 'todo', 'started'],
    ['scheduled', 'todo', 'scheduled'],
    ['idea', 'todo', 'idea'],
    ['todo', 'idea', 'promoted'],
    ['todo', 'doing', 'pending'],
  ] as const)('%s after %s is labelled %s', (status, before, label) => {
    expect(entryLabel({ status, before })).toBe(label);
  });
});

describe('timeline filters', () => {
  const entry = (i: number, change: Partial<TimelineEntry> = {}): TimelineEntry => ({
    id: String(i),
    key: 'task:a',
    at: i,
    title: `Entry ${i}`,
    targetId: 'a',
    target: 'task',
    status: 'todo',
    before: 'idea',
    tags: [],
    ...change,
  });

  it('tells tasks from their check boxes', () => {
    const entries = [
      entry(1),
      entry(2, { key: 'task:a:line:0' }),
      entry(3, { key: 'day:2026-01-01:x', target: 'day' }),
    ];
    const ids = (kind: 'all' | 'task' | 'todo' | 'done') =>
      filterEntries(entries, { kind, choice: '', query: '' }).map((e) => e.id);
    expect(ids('task')).toEqual(['1']);
    expect(ids('todo')).toEqual(['2', '3']);
    expect(ids('done')).toEqual([]);
    expect(ids('all')).toHaveLength(3);
  });

  it('filters by project, tag and query', () => {
    const entries = [
      entry(1, { projectName: 'Launch' }),
      entry(2, { tags: ['copy'] }),
      entry(3, { title: 'Call Anna' }),
    ];
    expect(filterEntries(entries, { kind: 'all', choice: 'project:Launch', query: '' }).map((e) => e.id)).toEqual([
      '1',
    ]);
    expect(filterEntries(entries, { kind: 'all', choice: 'tag:copy', query: '' }).map((e) => e.id)).toEqual(['2']);
    expect(filterEntries(entries, { kind: 'all', choice: '', query: '  anna ' }).map((e) => e.id)).toEqual(['3']);
    expect(filterEntries(entries, { kind: 'all', choice: '', query: 'COPY' }).map((e) => e.id)).toEqual(['2']);
  });
});
