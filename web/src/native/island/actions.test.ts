import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPluginApi, focusContribution } from '../../plugins/api';
import type { Block, Task } from '../../workspace/records';
import { createWorkspaceStore, type WorkspaceStore } from '../../workspace/store';
import { dailyLines } from '../../workspace/dailyNotes';
import { createIslandActionHandler, type IslandActionMessage } from './actions';

type Ack = { requestId: string; error: string | null; entityId: string | null; reply: string | null };

const task = (id: string, extra: Partial<Task> = {}): Task => ({
  id,
  title: id,
  projectId: '',
  hours: 1,
  status: 'unscheduled',
  ...extra,
});
const block = (id: string, start: number, end: number): Block => ({
  id,
  title: id,
  date: '2026-12-17',
  startMin: start,
  endMin: end,
  category: 'meeting',
  status: 'confirmed',
});

function setup(tasks: Task[] = [], blocks: Block[] = []) {
  const store = createWorkspaceStore();
  store.setState({ tasks, blocks });
  const acks: Ack[] = [];
  const flush = vi.fn();
  const handle = createIslandActionHandler({
    store,
    invoke: (_c, args) => {
      acks.push(args as Ack);
      return Promise.resolve(null);
    },
    locale: () => 'en',
    epoch: () => 0,
    revision: () => 1,
    lastEpoch: () => 0,
    flush,
    newId: () => 'X',
  });
  const send = async (message: Partial<IslandActionMessage>) => {
    await handle({ requestId: 'r', revision: 1, action: 'start', ...message });
    return acks.at(-1)!;
  };
  return { store, send, acks, flush };
}

const timerOf = (store: WorkspaceStore) => focusContribution(store.getState().plugins, 'island')!.focus.timer;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 11, 17, 10, 2));
});
afterEach(() => vi.useRealTimers());

describe('island actions', () => {
  it('answer each message by the table', async () => {
    const cases: [string, Task[], Partial<IslandActionMessage>, string | null][] = [
      ['an older revision', [], { revision: 0 }, 'The workspace changed. Please try again.'],
      ['zero minutes', [], { minutes: 0 }, 'Duration must be 1–120 minutes.'],
      ['121 minutes', [], { minutes: 121 }, 'Duration must be 1–120 minutes.'],
      ['2.5 minutes', [], { minutes: 2.5 }, 'Duration must be 1–120 minutes.'],
      [
        'a done task',
        [task('d', { status: 'done' })],
        { taskId: 'd' },
        'Grant Pomodoro permission to read the calendar.',
      ],
      ['a missing task', [], { taskId: 'gone' }, 'The task no longer exists.'],
      ['an old timer', [], { action: 'pause', timerId: 'old' }, 'The timer changed. Please try again.'],
      ['pause without a timer', [], { action: 'pause' }, 'The timer state has changed.'],
      [
        'completing a done task',
        [task('d', { status: 'done' })],
        { action: 'complete', taskId: 'd' },
        'The task state has changed.',
      ],
      ['an empty capture', [], { action: 'capture', text: '   ' }, "Content can't be empty."],
      ['schedule without a task', [], { action: 'schedule' }, 'Choose a task.'],
      ['an unknown action', [], { action: 'levitate' }, 'Unsupported action.'],
      ['undo without an entity', [], { action: 'undo-capture' }, "There's nothing to undo."],
      ['a new task without title', [], { action: 'new-task', text: '' }, "The title can't be empty."],
    ];
    for (const [name, tasks, message, error] of cases) {
      const { send, flush } = setup(tasks);
      const ack = await send(message);
      expect(ack.error, name).toBe(error);
      expect(ack.entityId, name).toBeNull();
      expect(flush, name).toHaveBeenCalledOnce();
    }
  });

  it('start, short and duration drive the focus timer', async () => {
    const { store, send } = setup();
    expect((await send({})).error).toBeNull();
    expect(timerOf(store)).toMatchObject({ durationMs: 25 * 60_000, status: 'running' });
    expect((await send({})).error).toBe('A focus session is already running. End it first.');
    vi.advanceTimersByTime(20 * 60_000);
    expect((await send({ action: 'duration', minutes: 20 })).error).toBe(
      'The new duration must be longer than the time already focused this round.',
    );
    expect((await send({ action: 'duration' })).error).toBe('Duration must be 1–120 minutes.');
    expect((await send({ action: 'pause' })).error).toBeNull();
    expect((await send({ action: 'short', minutes: 50 })).error).toBeNull();
    expect(timerOf(store)).toMatchObject({ durationMs: 5 * 60_000 });
  });

  it('writes a journal entry with its time, child lines and links', async () => {
    const { store, send } = setup([task('Plan'), task('Bob')]);
    vi.setSystemTime(new Date(2026, 11, 17, 9, 5));
    const ack = await send({ action: 'journal', text: 'a\n\nb' });
    expect(ack.entityId).toBe('island-X');
    expect(dailyLines(store.getState().dailyNotes, '2026-12-17')).toEqual([
      { id: 'island-X', text: '09:05 a', indent: 0 },
      { id: 'island-X.2', text: 'b', indent: 1 },
    ]);
    const { store: s2, send: send2 } = setup([task('Plan'), task('Bob')]);
    await send2({ action: 'capture', taskId: 'Plan', text: 'call [[Bob]]' });
    const lines = dailyLines(s2.getState().dailyNotes, '2026-12-17');
    expect(lines[0]).toEqual({
      id: 'island-X',
      text: '09:05 [[Plan]]',
      indent: 0,
      links: [{ start: 6, end: 14, targetId: 'task:Plan' }],
    });
    expect(lines[1]).toEqual({
      id: 'island-X.1',
      text: 'call [[Bob]]',
      indent: 1,
      links: [{ start: 5, end: 12, targetId: 'task:Bob' }],
    });
  });

  it('captures ideas and undoes them only while unchanged', async () => {
    const { store, send } = setup();
    const { entityId } = await send({ action: 'capture', text: 'An idea' });
    expect(store.getState().tasks.find((t) => t.id === entityId)).toMatchObject({ origin: 'idea', title: 'An idea' });
    store.setState({ tasks: store.getState().tasks.map((t) => ({ ...t, title: 'Renamed' })) });
    expect((await send({ action: 'undo-capture', entityId: entityId! })).error).toBe(
      "The entry has changed and can't be undone.",
    );
    const second = await send({ action: 'capture', text: 'Another' });
    expect((await send({ action: 'undo-capture', entityId: second.entityId! })).error).toBeNull();
    expect(store.getState().tasks.map((t) => t.title)).toEqual(['Renamed']);
  });

  it('schedules into the first gap before 19:00 and undoes an unmoved block', async () => {
    const { store, send } = setup([task('one', { hours: 1 }), task('tiny', { hours: 0.05 })], [block('m', 600, 660)]);
    const ack = await send({ action: 'schedule', taskId: 'one' });
    const created = store.getState().blocks.find((b) => b.id === ack.entityId)!;
    expect([created.startMin, created.endMin, created.taskId]).toEqual([660, 720, 'one']);
    const tiny = await send({ action: 'schedule', taskId: 'tiny' });
    const small = store.getState().blocks.find((b) => b.id === tiny.entityId)!;
    expect(small.endMin - small.startMin).toBe(5);
    store.setState({ blocks: store.getState().blocks.map((b) => (b.id === small.id ? { ...b, startMin: 800 } : b)) });
    expect((await send({ action: 'undo-schedule', entityId: small.id })).error).toBe(
      "The time block has changed and can't be undone.",
    );
    expect((await send({ action: 'undo-schedule', entityId: created.id })).error).toBeNull();
    vi.setSystemTime(new Date(2026, 11, 17, 18, 10));
    expect((await send({ action: 'schedule', taskId: 'one' })).error).toBe('Not enough free time before 19:00 today.');
  });

  it('a new task that starts focus is removed again when the plugin refuses', async () => {
    const { store, send } = setup();
    createPluginApi({ store }).runPluginContribution('island', {
      pluginId: 'zarp.pomodoro',
      contributionId: 'island',
      command: 'start',
    });
    const refused = await send({ action: 'new-task', text: 'Write', mode: 'start' });
    expect(refused.error).toBe('The current focus state has changed.');
    const added = await send({ action: 'new-task', text: 'Later', mode: 'add', minutes: 30 });
    expect(store.getState().tasks.find((t) => t.id === added.entityId)).toMatchObject({
      hours: 0.5,
      inboxStage: '待办',
    });
  });
});
