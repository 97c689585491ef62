import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import type { AgentApprovalMode } from '../workspace/document';
import type { AgentRunEvent, ChatAgentService, ChatStartRequest, RunOutcome } from './agentService';
import { createApprovalStore } from './approvals';
import { addThread, messagesOf, newThread } from './threads';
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
