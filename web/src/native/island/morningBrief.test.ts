import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { assistantPanelTurn, onChatRequest, type PanelTurn } from '../../chat/chatRequests';
import { defaultWorkspaceState } from '../../workspace/state';
import type { WorkspaceState } from '../../workspace/state';
import type { AgentSession } from './agents';
import { composeMorningBrief, morningBriefStart } from './morningBrief';
import { islandPreferencesClient, startMorningBriefScheduler } from './preferences';

const session = (over: Partial<AgentSession>): AgentSession => ({
  id: 's',
  status: 'working',
  updatedAt: Date.UTC(2026, 11, 16, 18),
  startedAt: Date.UTC(2026, 11, 16, 17),
  source: 'claude',
  project: 'my-app',
  needsYou: false,
  ...over,
});

describe('the morning brief', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  /** The scheduler wired as the main window wires it, with the chat panel's request channel heard here. */
  function scheduled(state: WorkspaceState, sessions: AgentSession[] = []) {
    const storage = new Map<string, string>();
    const fakeStorage = {
      getItem: (k: string) => storage.get(k) ?? null,
      setItem: (k: string, v: string) => storage.set(k, v),
    } as unknown as Storage;
    const commands: string[] = [];
    const client = islandPreferencesClient(
      (_command, args) => {
        if (typeof args?.command === 'string') commands.push(args.command);
        return Promise.resolve({ available: true, agentMorningBrief: true, agentMorningBriefTime: '07:30' });
      },
      () => Promise.resolve(() => undefined),
      true,
    );
    const turns: PanelTurn[] = [];
    const stopListening = onChatRequest((request) => request.kind === 'turn' && turns.push(request.turn));
    const notify = vi.fn();
    const stopScheduler = startMorningBriefScheduler({
      client,
      storage: () => fakeStorage,
      start: morningBriefStart({
        state: () => state,
        sessions: () => sessions,
        english: () => true,
        turn: assistantPanelTurn,
        command: client.command,
        notify,
      }),
    });
    return {
      turns,
      commands,
      notify,
      storage,
      stop: () => {
        stopScheduler();
        stopListening();
      },
    };
  }

  it('starts a chat turn in the brief thread at its time, once that day, and tells the island', async () => {
    vi.setSystemTime(new Date(2026, 11, 17, 7, 28, 30));
    const state = { ...defaultWorkspaceState(), agent: { kind: 'cli', id: 'claude' } };
    const brief = scheduled(state, [session({ id: 'a', title: 'Fix the login' })]);
    await vi.advanceTimersByTimeAsync(60_000); // 07:29:30
    expect(brief.turns).toEqual([]);
    await vi.advanceTimersByTimeAsync(60_000); // 07:30:30
    expect(brief.turns).toHaveLength(1);
    const [turn] = brief.turns;
    expect(turn.thread).toBe('morning-brief');
    expect(turn.message).toContain('2026-12-17');
    expect(turn.message).toContain('Fix the login');
    // The chat shows the request without the session list that only the assistant needs.
    expect(turn.display).toBe('Give me my morning brief for today, 2026-12-17.');
    expect(turn.message.startsWith(`${turn.display}\n`)).toBe(true);
    expect(brief.storage.get('zarp-calendar-morning-brief')).toBe('2026-12-17');

    turn.track?.('starting');
    turn.track?.('run-7');
    turn.track?.('r'.repeat(40)); // too long a command for the island
    turn.track?.(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(brief.commands).toEqual(['morning-brief:starting', 'morning-brief:run-7']);

    // A failed turn shows its error.
    turn.done?.({ text: '', error: 'the model is unavailable' });
    await vi.advanceTimersByTimeAsync(0);
    expect(brief.notify).toHaveBeenCalledWith('the model is unavailable');

    await vi.advanceTimersByTimeAsync(10 * 60_000);
    expect(brief.turns).toHaveLength(1);
    brief.stop();
  });

  it.each([
    ['the built-in assistant', { agent: {} }],
    ['another turn running', { agent: { kind: 'cli', id: 'claude' }, runningAgentMessageIds: ['m1'] }],
    [
      'a proposal being applied',
      { agent: { kind: 'cli', id: 'claude' }, proposals: { p1: { id: 'p1', status: 'applying' } } },
    ],
  ])('waits with %s, and starts the minute after it ends', async (_what, blocking) => {
    vi.setSystemTime(new Date(2026, 11, 17, 7, 30, 30));
    const state = { ...defaultWorkspaceState(), ...blocking } as WorkspaceState;
    const brief = scheduled(state);
    await vi.advanceTimersByTimeAsync(3 * 60_000);
    expect(brief.turns).toEqual([]);
    expect(brief.storage.has('zarp-calendar-morning-brief')).toBe(false);
    Object.assign(state, { agent: { kind: 'byok', baseUrl: 'https://x.test/v1', model: 'm' } });
    Object.assign(state, { runningAgentMessageIds: [], proposals: {} });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(brief.turns).toHaveLength(1);
    // Only a command-line agent's run id goes to the island.
    brief.turns[0].track?.('run-8');
    await vi.advanceTimersByTimeAsync(0);
    expect(brief.commands).toEqual([]);
    brief.stop();
  });

  it("leaves out the program's own runs and keeps the 20 latest sessions", () => {
    const sessions = [
      session({ id: 'own', title: 'own run', project: 'zarp-calendar-agent-1', updatedAt: Date.UTC(2026, 11, 17) }),
      ...Array.from({ length: 21 }, (_, i) => session({ id: `s${i}`, title: `session ${i}`, updatedAt: i })),
    ];
    const { message, display } = composeMorningBrief({
      today: '2026-12-17',
      yesterday: '2026-12-16',
      todayStart: 0,
      yesterdayStart: 0,
      sessions,
      taskTitle: () => undefined,
      english: true,
    });
    expect(message).not.toContain('own run');
    expect(message).toContain('session 20');
    expect(message).toContain('session 1 ·');
    expect(message).not.toContain('session 0 ·');
    expect(display).not.toContain('session');
  });
});
