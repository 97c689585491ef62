import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPluginApi } from '../../plugins/api';
import type { Task } from '../../workspace/records';
import { createWorkspaceStore } from '../../workspace/store';
import { startIslandPublisher } from './publisher';
import { buildIslandSnapshot, islandAgenda, islandJournalNotes } from './snapshot';

type Sent = { snapshot: Record<string, unknown> & { revision: number } };

function task(id: string, extra: Partial<Task> = {}): Task {
  return { id, title: id, projectId: '', hours: 1, status: 'unscheduled', ...extra };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 11, 17, 9, 0));
});
afterEach(() => vi.useRealTimers());

function publisher(options: { fail?: () => boolean } = {}) {
  const store = createWorkspaceStore();
  const sent: Sent[] = [];
  const invoke = vi.fn((_command: string, args?: Record<string, unknown>) => {
    sent.push(args as Sent);
    return options.fail?.() ? Promise.reject(new Error('Invalid island snapshot')) : Promise.resolve(null);
  });
  const bridge = startIslandPublisher({ store, invoke, locale: () => 'en', epoch: () => 0, log: () => undefined });
  return { store, sent, bridge };
}

describe('the island publisher', () => {
  it('sends revision 1 first and nothing for a build without change', () => {
    const { sent, bridge } = publisher();
    bridge.flush();
    bridge.flush();
    expect(sent.map((s) => s.snapshot.revision)).toEqual([1]);
    expect(bridge.revision()).toBe(1);
    expect(sent[0].snapshot).toMatchObject({ locale: 'en', workspaceEpoch: 0, enabled: true });
    expect(sent[0].snapshot).not.toHaveProperty('imageDirs');
  });

  it('a burst of edits sends once, 250 ms after its first change', async () => {
    const { store, sent, bridge } = publisher();
    bridge.flush();
    for (let i = 0; i < 10; i++) {
      store.setState((s) => ({ tasks: [...s.tasks, task(`t${i}`)] }));
      await vi.advanceTimersByTimeAsync(10);
    }
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(150); // 250 ms after the first edit
    expect(sent).toHaveLength(2);
    expect((sent[1].snapshot.tasks as unknown[]).length).toBe(10);
    await vi.advanceTimersByTimeAsync(1000);
    expect(sent).toHaveLength(2);
    // A member the island does not show changes nothing.
    store.setState({ view: 'day' });
    await vi.advanceTimersByTimeAsync(1000);
    expect(sent).toHaveLength(2);
  });

  it('a failed send is sent again by the next build, with the next revision', async () => {
    let failing = true;
    const { store, sent, bridge } = publisher({ fail: () => failing });
    bridge.flush();
    await vi.advanceTimersByTimeAsync(0);
    failing = false;
    bridge.flush();
    expect(sent.map((s) => s.snapshot.revision)).toEqual([1, 2]);
    expect(sent[1].snapshot.tasks).toEqual(sent[0].snapshot.tasks);
    store.setState({ view: 'day' });
    bridge.flush();
    expect(sent).toHaveLength(2);
  });

  it('a running timer is not sent while it counts down; pausing it is', async () => {
    const { store, sent, bridge } = publisher();
    createPluginApi({ store }).runPluginContribution(
      'island',
      { pluginId: 'zarp.pomodoro', contributionId: 'island', command: 'start' },
      {},
    );
    bridge.flush();
    const timer = sent[0].snapshot.timer as { deadline: number; remainingMs: number };
    expect(timer.deadline).toBe(Date.now() + 25 * 60_000);
    await vi.advanceTimersByTimeAsync(60_000);
    bridge.flush();
    expect(sent).toHaveLength(1);
    createPluginApi({ store }).runPluginContribution('island', {
      pluginId: 'zarp.pomodoro',
      contributionId: 'island',
      command: 'pause',
    });
    await vi.advanceTimersByTimeAsync(250);
    expect(sent).toHaveLength(2);
    expect(sent[1].snapshot.timer).toMatchObject({ deadline: null, remainingMs: 24 * 60_000, status: 'paused' });
  });

  it('stops: a pending build does nothing', async () => {
    const { store, sent, bridge } = publisher();
    store.setState({ tasks: [task('a')] });
    bridge.stop();
    await vi.advanceTimersByTimeAsync(1000);
    expect(sent).toHaveLength(0);
  });
});

describe('the snapshot', () => {
  it('condenses tasks by the table', () => {
    const store = createWorkspaceStore();
    store.setState({
      projects: [{ id: 'p', name: 'Site', color: '', weeklyGoalHours: 0 }],
      tasks: [
        task('zero', { hours: 0 }),
        task('ninety', { hours: 1.5, projectId: 'p', priority: 1 }),
        task('tomorrow', { due: '2026-12-18' }),
        task('late', { due: '2026-12-01' }),
        task('step', { parentId: 'ninety' }),
        task('idea', { origin: 'idea' }),
      ],
      blocks: [
        {
          id: 'b',
          title: 'x',
          date: '2026-12-17',
          startMin: 60,
          endMin: 90,
          category: 'focus',
          status: 'proposed',
          taskId: 'tomorrow',
        },
      ],
    });
    const snapshot = buildIslandSnapshot(store.getState(), {
      now: Date.now(),
      today: '2026-12-17',
      calendarGranted: false,
    });
    const byId = Object.fromEntries(snapshot.tasks.map((t) => [t.id, t]));
    expect(byId.zero).toMatchObject({ estimate: 1, priority: 2, project: '' });
    expect(byId.ninety).toMatchObject({
      estimate: 90,
      priority: 1,
      project: 'Site',
      steps: ['step'],
      stepIds: ['step'],
    });
    expect(byId.tomorrow.today).toBe(true);
    expect(byId.late).toMatchObject({ overdue: true, today: false });
    expect(snapshot.ideas).toEqual(['idea']);
    // Without the island contribution.
    expect(snapshot).toMatchObject({
      enabled: false,
      calendarGranted: false,
      timer: null,
      lastResult: null,
      rounds: 0,
    });
    expect(snapshot.settings).toEqual({ focus: 25, shortBreak: 5, longBreak: 15 });
  });

  it('names the task of the round, the result and the record as the island reads it', () => {
    const store = createWorkspaceStore();
    store.setState({ tasks: [task('t1'), task('t2')] });
    const target = (id: string) => ({ id, title: id, date: '2026-12-17', provider: 'local' });
    const record = (id: string, on: string | null, durationMs: number) => ({
      id,
      title: id,
      target: on ? target(on) : null,
      startedAt: 0,
      endedAt: Date.now(),
      durationMs,
      plannedMs: durationMs,
      outcome: 'completed' as const,
    });
    const snapshot = buildIslandSnapshot(store.getState(), {
      now: Date.now(),
      today: '2026-12-17',
      calendarGranted: false,
      contribution: {
        pluginId: 'zarp.pomodoro',
        contributionId: 'island',
        contribution: {} as never,
        focus: {
          timer: {
            id: 'timer-1',
            title: 't1',
            mode: 'focus',
            status: 'paused',
            startedAt: 0,
            segmentStartedAt: null,
            elapsedMs: 0,
            durationMs: 1_500_000,
            target: target('task:t1'),
          },
          settings: { focus: 25, shortBreak: 5, longBreak: 15 },
          lastResult: {
            id: 'r1',
            mode: 'focus',
            title: 't2',
            target: target('task:t2'),
            durationMs: 60_000,
            endedAt: 0,
            nextMode: 'short-break',
          },
          records: [record('a', 'task:t2', 60_000), record('b', 'block:x', 30_000), record('c', null, 10_000)],
        },
      },
    });
    expect(snapshot.timer?.target).toMatchObject({ id: 'task:t1', taskId: 't1' });
    expect(snapshot.lastResult?.target).toMatchObject({ taskId: 't2' });
    // A record on a calendar block or on nothing names no task.
    expect(snapshot.lastRecord?.target).toBeNull();
    expect(snapshot.tasks.find((t) => t.id === 't2')?.focusMs).toBe(60_000);
    expect(snapshot.tasks.find((t) => t.id === 't1')?.focusMs).toBe(0);
  });

  it('reads journal entries with their time, children, images and order', () => {
    const line = (id: string, text: string, indent = 0) => ({ id, text, indent });
    const notes = islandJournalNotes({
      '2026-12-16': [line('island-a', '9:05 Call back'), line('island-b', '09:5 x')],
      '2026-12-17': [
        line('island-c', '10:00 Plan'),
        line('island-c.1', 'with ![](zarp-image:img1) done', 1),
        line('other', '11:00 not the island'),
      ],
    });
    expect(notes.map((n) => n.id)).toEqual(['island-c', 'island-b', 'island-a']);
    expect(notes[0].text).toBe('Plan\nwith \uFFFC done');
    expect(notes[0].images).toEqual(['img1']);
    expect(new Date(notes[2].at).getHours()).toBe(9);
    expect(new Date(notes[2].at).getMinutes()).toBe(5);
    expect(notes[2].text).toBe('Call back');
    expect(notes[1].text).toBe('09:5 x');
    expect(new Date(notes[1].at).getHours()).toBe(0);
  });

  it('lists a disabled calendar nowhere and all-day items first', () => {
    const store = createWorkspaceStore();
    store.setState({
      connections: { google: { enabled: false, selectedIds: ['c'], account: 'a' } },
      blocks: [
        {
          id: 'late',
          title: 'late',
          date: '2026-12-17',
          startMin: 600,
          endMin: 660,
          category: 'meeting',
          status: 'confirmed',
        },
        {
          id: 'day',
          title: 'day',
          date: '2026-12-17',
          startMin: 0,
          endMin: 0,
          allDay: true,
          category: 'life',
          status: 'confirmed',
        },
        {
          id: 'hidden',
          title: 'h',
          date: '2026-12-17',
          startMin: 0,
          endMin: 30,
          category: 'focus',
          status: 'confirmed',
          calendarProvider: 'google',
          calendarId: 'c',
        },
      ],
    });
    const agenda = islandAgenda(store.getState(), '2026-12-17');
    expect(agenda.map((a) => [a.id, a.startMin, a.endMin, a.color])).toEqual([
      ['day', 0, 1440, '#3c9a5f'],
      ['late', 600, 660, '#7a5bc7'],
    ]);
  });
});
