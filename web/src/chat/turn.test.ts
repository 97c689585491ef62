import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import type { AgentApprovalMode } from '../workspace/document';
import type { AgentRunEvent, ChatAgentService, ChatStartRequest, RunOutcome } from './agentService';
import { createApprovalStore } from './approvals';
import { addThread, messagesOf, newThread } from './threads';
import { weekRanges } from './calendarEvents';
import { AGENT_STEERING_UNAVAILABLE, isInterrupted, resumeTurn, sendTurn, steerTurn, stopTurn } from './turn';

const block = (title: string, startMin: number) => ({
  title,
  date: '2026-12-18',
  startMin,
  endMin: startMin + 60,
  category: 'focus',
});

/** A run that emits its events (some before `start` answers) and ends with the outcome. */
function scriptedService(
  early: Omit<AgentRunEvent, 'runId'>[],
  late: Omit<AgentRunEvent, 'runId'>[],
  outcome: RunOutcome,
) {
  const listeners = new Set<(event: AgentRunEvent) => void>();
  const started: ChatStartRequest[] = [];
  const emit = (events: Omit<AgentRunEvent, 'runId'>[]) =>
    events.forEach((e) => listeners.forEach((l) => l({ ...e, runId: 'run-1' } as AgentRunEvent)));
  let release: () => void = () => {};
  const service: ChatAgentService = {
    async start(request) {
      started.push(request);
      emit(early);
      listeners.forEach((l) => l({ kind: 'text', runId: 'other-run', text: 'not mine' }));
      return { runId: 'run-1' };
    },
    async wait() {
      emit(late);
      await new Promise<void>((resolve) => (release = resolve));
      return outcome;
    },
    async stop() {
      release();
    },
    async subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    async respond() {},
  };
  return { service, started, finish: () => release() };
}

function setUp(mode: AgentApprovalMode, agent: Record<string, unknown> = { kind: 'cli', id: 'claude' }) {
  const store = createWorkspaceStore({ ...defaultWorkspaceState(), agent, agentApprovalMode: mode });
  const thread = addThread(store, newThread('chat'));
  return { store, thread };
}

const invoke = async <T>(command: string): Promise<T> => {
  throw new Error(`unexpected ${command}`);
};

describe('a chat turn', () => {
  it('streams the run, takes proposals 1,0 as 0,1 once, and leaves them pending under "request"', async () => {
    const { store, thread } = setUp('request');
    const run = scriptedService(
      [
        { kind: 'text', text: '好的，' },
        { kind: 'toolCall', id: 'c1', name: 'mcp__zarpcalendar__propose_blocks', input: '{}' },
      ],
      [
        {
          kind: 'proposal',
          sequence: 1,
          summary: 'second',
          blocks: [block('B', 900)],
          updates: [],
          deletes: [],
          recurringDeletes: [],
          workspace: {},
        },
        {
          kind: 'proposal',
          sequence: 0,
          summary: 'first',
          blocks: [block('A', 840)],
          updates: [],
          deletes: [],
          recurringDeletes: [],
          workspace: {},
        },
        { kind: 'toolResult', id: 'c1', output: '' },
        { kind: 'session', sessionId: 's-1' },
      ],
      {
        kind: 'done',
        message: '',
        reply: '已安排。',
        sessionId: 's-1',
        proposals: [{ sequence: 0, summary: 'first', blocks: [block('A', 840)] }],
      },
    );
    const approvals = createApprovalStore(async () => {});
    const turn = sendTurn(
      {
        store,
        service: run.service,
        approvals,
        locale: 'zh',
        invoke,
        timeZone: () => 'UTC',
        now: () => Date.parse('2026-12-17T09:00:00Z'),
      },
      thread.id,
      '明天下午两点安排一小时写周报',
    );
    await new Promise((r) => setTimeout(r, 80));
    run.finish();
    const replyId = await turn;

    const reply = messagesOf(store.getState().threads[thread.id]).find((m) => m.id === replyId)!;
    expect(reply.text).toBe('已安排。');
    expect(reply.trace).toEqual([
      { id: 'c1', name: 'mcp__zarpcalendar__propose_blocks', label: '正在提交新建', done: true },
    ]);
    const proposals = Object.values(store.getState().proposals);
    expect(proposals.map((p) => [p.summary, p.status])).toEqual([
      ['first', 'pending'],
      ['second', 'pending'],
    ]);
    expect(store.getState().blocks.map((b) => [b.title, b.status])).toEqual([
      ['A', 'proposed'],
      ['B', 'proposed'],
    ]);
    const request = run.started[0];
    expect(request).toMatchObject({
      agentId: 'claude',
      approvalMode: 'request',
      mode: 'agent',
      threadId: thread.id,
      messageId: replyId,
    });
    expect(JSON.parse(request.scheduleJson)).toMatchObject({ today: '2026-12-17', coveredWeeks: ['2026-12-14'] });
    expect(Object.values(store.getState().agentSessions)).toEqual(['s-1']);
    expect(store.getState().runningAgentMessageIds).toEqual([]);
  });

  it('confirms a local proposal at once under "auto", and runs the in-app agent with "full"', async () => {
    const { store, thread } = setUp('auto', { kind: 'byok', baseUrl: 'chatgpt://plan', model: 'gpt-5' });
    const run = scriptedService(
      [],
      [
        {
          kind: 'proposal',
          sequence: 0,
          summary: 'w',
          blocks: [block('写周报', 840)],
          updates: [],
          deletes: [],
          recurringDeletes: [],
          workspace: {},
        },
      ],
      { kind: 'done', message: '', reply: 'ok' },
    );
    const turn = sendTurn(
      { store, service: run.service, approvals: createApprovalStore(async () => {}), locale: 'en', invoke },
      thread.id,
      'tomorrow 2pm report',
    );
    await new Promise((r) => setTimeout(r, 20));
    run.finish();
    await turn;
    expect(run.started[0]).toMatchObject({
      agentId: 'zarp-durable',
      approvalMode: 'full',
      expectedByok: { baseUrl: 'chatgpt://plan', model: 'gpt-5' },
    });
    expect(store.getState().blocks.map((b) => [b.title, b.status, b.startMin])).toEqual([['写周报', 'confirmed', 840]]);
  });

  it('leaves a series deletion pending under "auto": the series stays until the person confirms', async () => {
    const { store, thread } = setUp('auto');
    const series = { ...block('Gym', 420), id: 'gym', date: '2026-12-17', status: 'confirmed', repeat: 'week' };
    store.setState({ blocks: [series] as never });
    const run = scriptedService(
      [],
      ['this', 'all'].map((scope, sequence) => ({
        kind: 'proposal' as const,
        sequence,
        summary: scope,
        blocks: [],
        updates: [],
        deletes: [],
        recurringDeletes: [{ id: 'gym:repeat:2026-12-24', scope }],
        workspace: {},
      })),
      { kind: 'done', message: '', reply: 'ok' },
    );
    const turn = sendTurn(
      {
        store,
        service: run.service,
        approvals: createApprovalStore(async () => {}),
        locale: 'en',
        invoke,
        timeZone: () => 'UTC',
        now: () => Date.parse('2026-12-17T09:00:00Z'),
      },
      thread.id,
      'cancel gym next week',
    );
    await new Promise((r) => setTimeout(r, 20));
    run.finish();
    await turn;
    const proposals = Object.values(store.getState().proposals);
    expect(proposals.map((p) => [p.summary, p.status, p.seriesDeletes])).toEqual([
      ['this', 'pending', [{ seriesId: 'gym', date: '2026-12-24', scope: 'this' }]],
      ['all', 'pending', [{ seriesId: 'gym', date: '2026-12-24', scope: 'all' }]],
    ]);
    await new Promise((r) => setTimeout(r, 20));
    expect(store.getState().blocks).toEqual([series]);
  });

  it('stops: discards the reply’s proposal and ends it as stopped, not failed', async () => {
    const { store, thread } = setUp('full');
    const run = scriptedService(
      [],
      [
        {
          kind: 'proposal',
          sequence: 0,
          summary: 'w',
          blocks: [block('A', 600)],
          updates: [],
          deletes: [],
          recurringDeletes: [],
          workspace: {},
        },
      ],
      { kind: 'error', message: '' },
    );
    const turn = sendTurn(
      { store, service: run.service, approvals: createApprovalStore(async () => {}), locale: 'en', invoke },
      thread.id,
      'plan it',
    );
    await new Promise((r) => setTimeout(r, 20));
    const replyId = store.getState().runningAgentMessageIds[0];
    await stopTurn(
      { store, service: run.service, approvals: createApprovalStore(async () => {}), locale: 'en' },
      replyId,
    );
    await turn;
    const reply = messagesOf(store.getState().threads[thread.id]).find((m) => m.id === replyId)!;
    expect(reply).toMatchObject({ error: 'Stopped', stopped: true });
    expect(store.getState().blocks).toEqual([]);
    expect(Object.values(store.getState().proposals).map((p) => p.status)).toEqual(['discarded']);
  });

  it('refuses to run without a chosen assistant, and past seven weeks', async () => {
    const { store, thread } = setUp('auto', { kind: 'local' });
    const run = scriptedService([], [], { kind: 'done', message: '' });
    const deps = {
      store,
      service: run.service,
      approvals: createApprovalStore(async () => {}),
      locale: 'zh' as const,
      invoke,
    };
    const first = await sendTurn(deps, thread.id, 'hi');
    store.setState({ agent: { kind: 'cli', id: 'codex' } });
    const second = await sendTurn(
      deps,
      thread.id,
      '2027-01-01 2027-01-08 2027-01-15 2027-01-22 2027-01-29 2027-02-05 2027-02-12 2027-02-19',
    );
    const errors = messagesOf(store.getState().threads[thread.id])
      .filter((m) => m.id === first || m.id === second)
      .map((m) => m.error);
    expect(errors).toEqual([
      '请先在设置的「模型与账号」中选择 Agent 或自定义接口',
      '一次最多检查 7 周，请缩小日期范围',
    ]);
    expect(run.started).toEqual([]);
  });

  it('takes up a reply the app left running with the interrupted run, in the same message', async () => {
    const { store, thread } = setUp('request');
    const user = { id: 'u1', role: 'user' as const, text: '明天下午两点安排一小时写周报', createdAt: 1 };
    // The reply already holds the run's first proposal (sequence 0).
    const left = { id: 'r1', role: 'assistant' as const, text: '好的，我', createdAt: 2, trace: [], proposalCursor: 1 };
    store.setState((s) => ({
      threads: { ...s.threads, [thread.id]: { ...s.threads[thread.id], messages: [user, left] } },
    }));
    expect(isInterrupted(left, [])).toBe(true);
    const first = {
      sequence: 0,
      summary: 'again',
      blocks: [block('A', 840)],
      updates: [],
      deletes: [],
      recurringDeletes: [],
      workspace: {},
    };
    const run = scriptedService([{ kind: 'text', text: '已安排。' }], [{ kind: 'proposal', ...first }], {
      kind: 'done',
      message: '',
      reply: '',
      proposals: [first],
    });
    const resumed = resumeTurn(
      { store, service: run.service, approvals: createApprovalStore(async () => {}), locale: 'zh', invoke },
      thread.id,
      'r1',
      'durable-7',
    );
    await new Promise((r) => setTimeout(r, 80));
    run.finish();
    await resumed;
    expect(run.started[0]).toMatchObject({ recoverRunId: 'durable-7', message: user.text, messageId: 'r1' });
    const messages = messagesOf(store.getState().threads[thread.id]);
    expect(messages.map((m) => [m.id, m.text])).toEqual([
      ['u1', user.text],
      ['r1', '已安排。'],
    ]);
    expect(isInterrupted(messages[1], [])).toBe(false);
    expect(Object.values(store.getState().proposals)).toEqual([]);
  });

  it('steers a running in-app reply with a message shown before it, and refuses when the run takes none', async () => {
    const { store, thread } = setUp('auto', { kind: 'byok', baseUrl: 'chatgpt://plan', model: 'gpt-5' });
    const run = scriptedService([], [], { kind: 'done', message: '', reply: 'ok' });
    const steers: unknown[] = [];
    const service = {
      ...run.service,
      steer: async (runId: string, steer: unknown) => void steers.push([runId, steer]),
    };
    const deps = { store, service, approvals: createApprovalStore(async () => {}), locale: 'en' as const, invoke };
    const turn = sendTurn(deps, thread.id, 'plan my week');
    await new Promise((r) => setTimeout(r, 20));
    const replyId = store.getState().runningAgentMessageIds[0];
    await steerTurn(deps, thread.id, replyId, 'and keep Friday free');
    const messages = messagesOf(store.getState().threads[thread.id]);
    expect(messages.map((m) => [m.role, m.text, m.steeringFor])).toEqual([
      ['user', 'plan my week', undefined],
      ['user', 'and keep Friday free', replyId],
      ['assistant', '', undefined],
    ]);
    expect(steers).toEqual([['run-1', { id: messages[1].id, text: 'and keep Friday free' }]]);
    await expect(steerTurn({ ...deps, service: run.service }, thread.id, replyId, 'more')).rejects.toThrow(
      AGENT_STEERING_UNAVAILABLE,
    );
    run.finish();
    await turn;
    await expect(steerTurn(deps, thread.id, replyId, 'late')).rejects.toThrow(AGENT_STEERING_UNAVAILABLE);
  });
});

describe('the outside calendars a turn reads', () => {
  // Thursday 2026-12-17, 18:00 in Shanghai: "明天" is in this week, "下周三" in the next.
  const now = () => Date.parse('2026-12-17T10:00:00Z');
  const connection = (selectedIds: string[], account: string, enabled = true) => ({
    enabled,
    calendars: selectedIds.map((id) => ({
      id,
      title: id,
      color: null,
      source: null,
      timeZone: null,
      primary: true,
      writable: true,
    })),
    selectedIds,
    account,
    canWrite: true,
  });
  const event = (
    provider: string,
    calendarId: string,
    id: string,
    title: string,
    start: string,
    end: string,
    allDay = false,
  ) => ({
    id: `${provider}:${calendarId}:${id}`,
    eventId: id,
    provider,
    calendarId,
    calendarTitle: calendarId,
    title,
    start,
    end,
    allDay,
    location: allDay ? null : 'Room 5',
  });
  const answers: Record<string, () => Promise<unknown>> = {
    google_events_batch: async () => ({
      events: [
        event('google', 'g-cal', 'e1', 'Standup', '2026-12-18T02:00:00Z', '2026-12-18T02:30:00Z'),
        // Sunday 23:00 to Monday 01:00: only Sunday's part lies in the weeks read.
        event('google', 'g-cal', 'e3', 'Late call', '2026-12-27T15:00:00Z', '2026-12-27T17:00:00Z'),
      ],
      successfulCalendarIds: ['g-cal'],
      failures: [],
    }),
    outlook_events_batch: async () => ({
      events: [event('outlook', 'o-cal', 'e2', 'Offsite', '2026-12-23', '2026-12-24', true)],
      successfulCalendarIds: ['o-cal'],
      failures: [],
    }),
  };

  function calendarTurn(overrides: Record<string, () => Promise<unknown>> = {}, onCall?: (command: string) => void) {
    const { store, thread } = setUp('request');
    store.setState({
      connections: {
        google: connection(['g-cal'], 'me@gmail.com'),
        outlook: connection(['o-cal'], 'me@outlook.com'),
        caldav: connection(['c-cal'], 'me @ dav.example', false),
        apple: connection([], 'me@icloud.com'),
      },
    });
    const calls: { command: string; args?: Record<string, unknown> }[] = [];
    const fake = async <T>(command: string, args?: Record<string, unknown>): Promise<T> => {
      calls.push({ command, args });
      onCall?.(command);
      const answer = overrides[command] ?? answers[command];
      if (!answer) throw new Error(`unexpected ${command}`);
      return (await answer()) as T;
    };
    const run = scriptedService([], [], { kind: 'done', message: '', reply: 'ok' });
    const deps = {
      store,
      service: run.service,
      approvals: createApprovalStore(async () => {}),
      locale: 'zh' as const,
      invoke: fake,
      now,
      timeZone: () => 'Asia/Shanghai',
    };
    const send = async (text: string) => {
      const turn = sendTurn(deps, thread.id, text);
      await new Promise((r) => setTimeout(r, 20));
      run.finish();
      const id = await turn;
      return messagesOf(store.getState().threads[thread.id]).find((m) => m.id === id);
    };
    return { store, run, calls, send };
  }

  it('reads each enabled provider with selected calendars once over the named weeks, and hands the model their events', async () => {
    const { store, run, calls, send } = calendarTurn();
    store.setState({ blocks: [{ ...block('写周报', 840), id: 'b1', status: 'confirmed' }] as never });
    const reply = await send('明天和下周三有空吗');
    expect(reply?.error).toBeUndefined();
    // Two consecutive weeks make one range: Monday 14th to Monday 28th, Shanghai midnight.
    expect(calls).toEqual([
      {
        command: 'google_events_batch',
        args: {
          calendarIds: ['g-cal'],
          start: '2026-12-13T16:00:00.000Z',
          end: '2026-12-27T16:00:00.000Z',
          expectedAccount: 'me@gmail.com',
        },
      },
      {
        command: 'outlook_events_batch',
        args: {
          calendarIds: ['o-cal'],
          start: '2026-12-13T16:00:00.000Z',
          end: '2026-12-27T16:00:00.000Z',
          expectedAccount: 'me@outlook.com',
        },
      },
    ]);
    const schedule = JSON.parse(run.started[0].scheduleJson) as Record<string, unknown>;
    expect(schedule.unverifiedProviders).toEqual([]);
    expect(schedule.calendarReadScope).toEqual([
      { provider: 'google', calendarIds: ['g-cal'] },
      { provider: 'outlook', calendarIds: ['o-cal'] },
    ]);
    const items = schedule.items as Record<string, unknown>[];
    expect(items.map((i) => [i.title, i.source, i.date, i.startMin, i.endMin, i.allDay])).toEqual([
      ['写周报', 'timebox', '2026-12-18', 840, 900, false],
      ['Standup', 'google', '2026-12-18', 600, 630, false],
      ['Late call', 'google', '2026-12-27', 1380, 1440, false],
      ['Offsite', 'outlook', '2026-12-23', 0, 1440, true],
    ]);
    expect(items[1]).toMatchObject({
      kind: 'external',
      calendarId: 'g-cal',
      eventId: 'e1',
      location: 'Room 5',
      // A writable calendar of an enabled connection that may write: the proposal may change the event.
      canUpdate: true,
      canDelete: true,
      canDeleteRecurring: false,
    });
  });

  it.each([
    [
      'a provider whose read is refused',
      { outlook_events_batch: () => Promise.reject(new Error('token expired')) },
      '无法读取 Outlook 日程：token expired',
    ],
    [
      'a calendar the batch could not read',
      {
        google_events_batch: async () => ({
          events: [],
          successfulCalendarIds: [],
          failures: [{ calendarId: 'g-cal', title: 'g-cal', error: '403 Forbidden' }],
        }),
      },
      '无法读取 Google 日程：403 Forbidden',
    ],
  ])('fails the turn before the run starts for %s, naming the provider', async (_, overrides, text) => {
    const { run, send } = calendarTurn(overrides);
    const reply = await send('下周三下午安排会议');
    expect(reply?.error).toBe(text);
    expect(run.started).toEqual([]);
  });

  it('fails the turn when a connection changes while the calendars are read', async () => {
    const { store, run, send } = calendarTurn({}, (command) => {
      if (command === 'outlook_events_batch')
        store.setState((s) => ({ connections: { ...s.connections, google: connection(['other'], 'me@gmail.com') } }));
    });
    const reply = await send('明天有什么安排');
    expect(reply?.error).toBe('日历连接已变化，请刷新日历并重新确认建议');
    expect(run.started).toEqual([]);
  });

  it('shows a local series on each of its dates as deletable repeats, and checks linked blocks against their events', async () => {
    const standup = event('google', 'g-cal', 'e1', 'Standup', '2026-12-18T02:00:00Z', '2026-12-18T02:30:00Z');
    const gets: unknown[] = [];
    const { store, run, send } = calendarTurn({
      calendar_get_event: async () => {
        gets.push('e1');
        return standup;
      },
    });
    const linked = {
      id: 'b2',
      title: 'Standup',
      date: '2026-12-18',
      startMin: 600,
      endMin: 630,
      category: 'meeting',
      status: 'confirmed',
      calendarProvider: 'google',
      calendarId: 'g-cal',
      remoteEventId: 'e1',
    };
    const series = { ...block('Gym', 420), id: 'gym', date: '2026-12-17', status: 'confirmed', repeat: 'week' };
    store.setState({ blocks: [series, linked] as never });
    await send('下周有空吗');
    const schedule = JSON.parse(run.started[0].scheduleJson) as Record<string, unknown>;
    const gym = (schedule.items as Record<string, unknown>[]).filter((item) => item.title === 'Gym');
    // This week (the page's) and next: the Thursdays of the series.
    expect(gym.map((item) => [item.id, item.date, item.canUpdate, item.canDeleteRecurring])).toEqual([
      ['gym:repeat:2026-12-17', '2026-12-17', false, true],
      ['gym:repeat:2026-12-24', '2026-12-24', false, true],
    ]);
    expect(gets).toEqual(['e1']);
    expect(schedule.linkedReadScope).toEqual([{ provider: 'google', calendarId: 'g-cal', eventId: 'e1' }]);
  });

  it('fails the turn when a linked block no longer matches its event', async () => {
    const { store, run, send } = calendarTurn({
      calendar_get_event: async () =>
        event('google', 'g-cal', 'e1', 'Standup moved', '2026-12-18T03:00:00Z', '2026-12-18T03:30:00Z'),
    });
    store.setState({
      blocks: [
        {
          ...block('Standup', 600),
          id: 'b2',
          date: '2026-12-18',
          status: 'confirmed',
          calendarProvider: 'google',
          calendarId: 'g-cal',
          remoteEventId: 'e1',
        },
      ] as never,
    });
    const reply = await send('明天有什么安排');
    expect(reply?.error).toBe('日程的来源或关联已在保存期间变化，请检查当前日程后重试。');
    expect(run.started).toEqual([]);
  });

  it('reads nothing for a greeting and names the skipped providers as unverified', async () => {
    const { run, calls, send } = calendarTurn();
    await send('谢谢！');
    expect(calls).toEqual([]);
    const schedule = JSON.parse(run.started[0].scheduleJson) as Record<string, unknown>;
    expect(schedule).toMatchObject({ unverifiedProviders: ['google', 'outlook'], calendarReadScope: [], items: [] });
  });
});

describe('weekRanges', () => {
  it('joins consecutive weeks, and a range ends 7 days after its last week start', () => {
    expect(weekRanges(['2027-01-11', '2026-12-21', '2026-12-14', '2026-12-28', '2026-12-21'])).toEqual([
      { first: '2026-12-14', end: '2027-01-04' },
      { first: '2027-01-11', end: '2027-01-18' },
    ]);
  });
});
