import { describe, expect, it } from 'vitest';
import { createPluginApi } from '../plugins/api';
import { installPlugin, setPluginEnabled } from '../plugins/host';
import { assertEditsUnchanged } from './editGuards';
import { beginTaskEdit } from './editRegistry';
import { beginItemEdit } from './itemEdits';
import { undoChanges, workspaceChanges, type ItemChange } from './itemChanges';
import type { ItemSet } from './itemSet';
import { rebuildNoteLinks } from './noteLinks';
import { PROJECT_COLORS, createProposalApplier, parseProposalChanges } from './proposalChanges';
import { defaultWorkspaceState } from './state';
import { createWorkspaceStore } from './store';
import { recomputeTaskScheduling } from './taskScheduling';
import { validateTimebox } from './timebox';
import { normalizeTimeZones } from './timeZones';

const empty = (): ItemSet => ({ blocks: [], tasks: [], projects: [], notes: [], dailyNotes: {} });

describe('proposal changes', () => {
  it('keep what they accept and refuse what is not one of the six forms', () => {
    expect(parseProposalChanges({ tasks: [{ title: 'A', hours: -1, colour: 'x' }] })).toEqual({
      tasks: [{ title: 'A' }],
    });
    const refused = [
      { tasks: [] },
      { tasks: [{ hours: 1 }] },
      { taskUpdates: [{ title: 'x' }] },
      { tasks: [{}], notes: [] },
      {
        noteUpdates: [{ id: 'n' }],
      },
    ];
    for (const change of refused) expect(parseProposalChanges(change), JSON.stringify(change)).toBeUndefined();
  });

  it('apply with the given clock, ids and colours, and refuse a note whose body moved', () => {
    let n = 0;
    const applier = createProposalApplier({
      now: () => 0,
      id: () => `id${(n += 1)}`,
      projectColors: PROJECT_COLORS,
      noteEditContext: { untitledTitle: 'Untitled', updatedAt: () => 'T' },
    });
    const ws = { ...empty(), notes: [{ id: 'n', title: 't', body: 'old' }] };
    expect(applier.applyWorkspace(ws, parseProposalChanges({ projects: [{ name: 'P' }] })!, '2026-12-16')).toEqual({
      projects: [{ id: 'id1', name: 'P', color: '#3A6FD8', weeklyGoalHours: 0 }],
    });
    expect(applier.applyWorkspace(ws, parseProposalChanges({ notes: [{ body: 'b' }] })!, '2026-12-16').notes).toEqual([
      ws.notes[0],
      { id: 'id2', title: 'Untitled', body: 'b', createdAt: 'T', updatedAt: 'T' },
    ]);
    const stale = parseProposalChanges({ noteUpdates: [{ id: 'n', body: 'new', expectedBody: 'older' }] })!;
    expect(() => applier.applyWorkspace(ws, stale, '2026-12-16')).toThrow('NOTE_CHANGED');
    const done = parseProposalChanges({ tasks: [{ title: 'X', stage: '已完成' }] })!;
    expect(applier.applyWorkspace(ws, done, '2026-12-16').tasks?.[0]).toMatchObject({
      status: 'done',
      doneOn: '2026-12-16',
    });
  });
});

describe('item changes', () => {
  it('list every changed item and undo them unless an item moved on since', () => {
    const before: ItemSet = {
      ...empty(),
      tasks: [{ id: 't', projectId: '', title: 'A', hours: 1, status: 'unscheduled' }],
      dailyNotes: { '2026-12-16': [{ id: 'l', text: 'x', indent: 0 }] },
    };
    const after: ItemSet = {
      ...empty(),
      tasks: [{ id: 't2', projectId: '', title: 'B', hours: 1, status: 'unscheduled' }],
      dailyNotes: { '2026-12-16': [{ id: 'l', text: 'y', indent: 0 }] },
    };
    const changes = workspaceChanges(before, after);
    expect(changes.map((c) => [c.kind, c.id, c.before !== undefined, c.after !== undefined])).toEqual([
      ['tasks', 't2', false, true],
      ['tasks', 't', true, false],
      ['dailyLines', '["2026-12-16","l"]', true, true],
    ]);
    expect(workspaceChanges(before, undoChanges(after, changes))).toEqual([]);
    const edited = { ...after, tasks: [{ ...after.tasks[0], title: 'C' }] };
    expect(() => undoChanges(edited, changes)).toThrow('UNDO_CONFLICT');
    const recreated: ItemChange[] = [{ kind: 'tasks', id: 't', before: before.tasks[0] }];
    expect(() => undoChanges(before, recreated)).toThrow('UNDO_CONFLICT');
  });
});

describe('workspace checks', () => {
  it('validate timeboxes with the store codes', () => {
    const ok = { title: 'A', date: '2026-12-16', startMin: 60, endMin: 120 };
    const cases: [Record<string, unknown>, string][] = [
      [{ ...ok, title: ' ' }, 'TITLE_EMPTY'],
      [{ ...ok, date: '2026-02-30' }, 'DATE_INVALID'],
      [{ ...ok, endMin: 60 }, 'TIME_INVALID'],
      [{ ...ok, repeat: { frequency: 'fortnight' } }, 'REPEAT_INVALID'],
    ];
    expect(() => validateTimebox(ok, 'Europe/Berlin')).not.toThrow();
    for (const [block, code] of cases) expect(() => validateTimebox(block, 'UTC'), code).toThrow(code);
  });

  it('normalise zone names to current canonical ones, each once', () => {
    expect(
      normalizeTimeZones(['Asia/Calcutta', 'Asia/Kolkata', 'Etc/UTC', 'GMT', 'Mars/Base', 7, 'Europe/Kiev']),
    ).toEqual(['Asia/Kolkata', 'UTC', 'Europe/Kyiv']);
  });

  it('link notes by title, keep links of other kinds, and schedule tasks from confirmed timeboxes', () => {
    const ws: ItemSet = {
      ...empty(),
      notes: [{ id: 'n1', title: 'Plan', body: '' }],
      dailyNotes: {
        d: [
          { id: 'l', text: 'see [[Plan]] and [[Nope]]', indent: 0, links: [{ start: 0, end: 3, targetId: 'task:t' }] },
        ],
      },
    };
    expect((rebuildNoteLinks(ws).dailyNotes.d as { links: unknown }[])[0].links).toEqual([
      { start: 0, end: 3, targetId: 'task:t' },
      { start: 4, end: 12, targetId: 'n1' },
    ]);
    const scheduled = recomputeTaskScheduling(
      {
        ...empty(),
        tasks: [{ id: 't', projectId: '', title: 'T', hours: 1, status: 'unscheduled' }],
        blocks: [
          {
            id: 'b',
            title: 'T',
            date: '2026-12-20',
            startMin: 0,
            endMin: 60,
            category: 'focus',
            status: 'confirmed',
            taskId: 't',
          },
        ],
      },
      '2026-12-16',
    );
    expect(scheduled.tasks[0]).toMatchObject({ status: 'scheduled', blockIds: ['b'], blockId: 'b' });
  });

  it('refuse a workspace that changes a field the user is editing', () => {
    const store = createWorkspaceStore({
      ...defaultWorkspaceState(),
      tasks: [{ id: 't', projectId: '', title: 'A', hours: 1, status: 'unscheduled' }],
      notes: [{ id: 'n', title: 'N', body: 'typing' }],
    });
    const proposed = (): ItemSet => ({ ...empty(), tasks: store.getState().tasks, notes: store.getState().notes });
    const lease = beginTaskEdit(store, 't', ['title']);
    expect(() => assertEditsUnchanged(store, proposed())).not.toThrow();
    expect(() =>
      assertEditsUnchanged(store, { ...proposed(), tasks: [{ ...store.getState().tasks[0], hours: 3 }] }),
    ).not.toThrow();
    expect(() =>
      assertEditsUnchanged(store, { ...proposed(), tasks: [{ ...store.getState().tasks[0], title: 'B' }] }),
    ).toThrow('TASK_EDIT_IN_PROGRESS');
    lease.release();
    beginItemEdit(store, 'notes', 'n', ['body']);
    expect(() => assertEditsUnchanged(store, { ...proposed(), notes: [] })).toThrow('NOTE_EDIT_IN_PROGRESS');
  });
});

describe('the plugins for agents', () => {
  it('give the focus timer and its records only while the user lets AI read them', () => {
    const store = createWorkspaceStore();
    const api = createPluginApi({ store, platform: 'macos' });
    expect(api.pluginAgentSnapshot()).toBeUndefined();
    const grants = store.getState().plugins.installations['zarp.pomodoro'].grants;
    store.setState({ plugins: installPlugin(store.getState().plugins, 'zarp.pomodoro', grants, 'macos', 1, true) });
    expect(api.pluginAgentSnapshot()).toEqual({ 'zarp.pomodoro': { timer: null, records: [] } });
    store.setState({ plugins: setPluginEnabled(store.getState().plugins, 'zarp.pomodoro', false, 2) });
    expect(api.pluginAgentSnapshot()).toBeUndefined();
  });
});
