import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Task } from '../../workspace/records';
import { readAgentSnapshot, syncAgentSessionTasks, type AgentSnapshot } from './agents';
import { islandPreferencesClient, morningBriefDue, startMorningBriefScheduler } from './preferences';

const session = (id: string, status: string, extra: Record<string, unknown> = {}) => ({
  id,
  status,
  updatedAt: 1,
  startedAt: 1,
  ...extra,
});
const snapshot = (...sessions: unknown[]): AgentSnapshot => readAgentSnapshot({ version: 1, sessions }, 0);
const linkedTask = (id: string, link: Record<string, unknown>, extra: Partial<Task> = {}): Task => ({
  id,
  title: 'Fix login',
  projectId: '',
  hours: 1,
  status: 'unscheduled',
  agentSession: { id: 's', source: 'claude', device: 'me', state: 'active', title: 'Fix login', ...link },
  ...extra,
});

describe('agent sessions', () => {
  it('reads sessions by their rules, at most 200', () => {
    const many = Array.from({ length: 201 }, (_, i) => session(`s${i}`, 'working'));
    expect(snapshot(...many).sessions).toHaveLength(200);
    const read = snapshot(session('a', 'waiting', { title: '', model: 'm' }), session('b', 'sleeping'), { id: 'c' });
    expect(read.sessions).toEqual([
      {
        id: 'a',
        status: 'waiting',
        updatedAt: 1,
        startedAt: 1,
        source: 'claude',
        project: '',
        needsYou: true,
        model: 'm',
      },
    ]);
  });

  it('become tasks by the table of changes', () => {
    const projects = [{ id: 'p', name: 'Other', color: '', weeklyGoalHours: 0, folder: '/Users/x/code/My-App/' }];
    const created = syncAgentSessionTasks(
      snapshot(
        session('new', 'working', { project: 'my-app', title: 'Fix login' }),
        session('idle', 'idle'),
        session('known', 'working'),
        session('has-task', 'working', { taskId: 't1' }),
        session('loose', 'working', { project: 'nowhere', title: 'Fix' }),
      ),
      [{ id: 't1', title: 'x', projectId: '', hours: 1, status: 'unscheduled' }],
      projects,
      'me',
      new Set(['known']),
    );
    expect(created).toHaveLength(2);
    expect(created[0]).toMatchObject({
      kind: 'create',
      task: { title: 'Fix login', projectId: 'p', inboxStage: '进行中' },
    });
    expect(created[1]).toMatchObject({ task: { title: 'nowhere · Fix', projectId: '' } });

    const ended = syncAgentSessionTasks(snapshot(session('s', 'ended')), [linkedTask('t', {})], [], 'me', new Set());
    expect(ended).toEqual([
      {
        kind: 'update',
        taskId: 't',
        patch: { agentSession: expect.objectContaining({ state: 'ended' }) },
        stage: '已完成',
      },
    ]);
    const back = syncAgentSessionTasks(
      snapshot(session('s', 'working', { title: 'New title' })),
      [linkedTask('t', { state: 'ended' }, { status: 'done', title: 'Mine' })],
      [],
      'me',
      new Set(),
    );
    expect(back[0]).toMatchObject({
      stage: '进行中',
      patch: { agentSession: { state: 'active', title: 'New title' } },
    });
    expect(back[0]).not.toHaveProperty('patch.title');
    expect(
      syncAgentSessionTasks(
        snapshot(session('s', 'ended')),
        [linkedTask('t', { device: 'other' })],
        [],
        'me',
        new Set(),
      ),
    ).toEqual([]);
    expect(syncAgentSessionTasks(snapshot(), [linkedTask('t', {})], [], 'me', new Set())[0]).toMatchObject({
      stage: '已完成',
    });
  });
});

describe('the morning brief', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('is due after its time, once a day', () => {
    const prefs = { available: true, agentMorningBrief: true, agentMorningBriefTime: '07:30' };
    expect(morningBriefDue(prefs, new Date(2026, 11, 17, 7, 29), null)).toBe(false);
    expect(morningBriefDue(prefs, new Date(2026, 11, 17, 7, 30), null)).toBe(true);
    expect(morningBriefDue(prefs, new Date(2026, 11, 17, 7, 30), '2026-12-17')).toBe(false);
    expect(morningBriefDue({ ...prefs, available: false }, new Date(2026, 11, 17, 8), null)).toBe(false);
  });

  it('starts at the first check after its time and not again that day', async () => {
    vi.setSystemTime(new Date(2026, 11, 17, 7, 28, 30));
    const storage = new Map<string, string>();
    const fakeStorage = {
      getItem: (k: string) => storage.get(k) ?? null,
      setItem: (k: string, v: string) => storage.set(k, v),
    } as unknown as Storage;
    const client = islandPreferencesClient(
      () => Promise.resolve({ available: true, agentMorningBrief: true, agentMorningBriefTime: '07:30' }),
      () => Promise.resolve(() => undefined),
      true,
    );
    const start = vi.fn(() => true);
    const stop = startMorningBriefScheduler({ client, start, storage: () => fakeStorage });
    await vi.advanceTimersByTimeAsync(60_000); // 07:29:30
    expect(start).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(60_000); // 07:30:30
    expect(start).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(start).toHaveBeenCalledTimes(1);
    expect(storage.get('zarp-calendar-morning-brief')).toBe('2026-12-17');
    stop();
  });

  it('answers a fixed unavailable object outside the desktop shell', async () => {
    const invoke = vi.fn();
    const client = islandPreferencesClient(invoke, () => Promise.resolve(() => undefined), false);
    expect(await client.setEnabled(true)).toEqual({ available: false, enabled: false });
    expect(invoke).not.toHaveBeenCalled();
  });
});
