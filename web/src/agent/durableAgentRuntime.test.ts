// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { createCoreToolHost } from './coreToolHost';
import { DurableAgentRuntime, TEXTS, type ProviderStatus } from './durableAgentRuntime';
import { DurableSqlDatabase, type CommandCall } from './durableSql';
import { AgentHarness } from './framework';
import { EXPIRED_APPROVAL, type AgentEvent, type StartRequest } from './runTypes';
import { fakeCore, PROPOSAL_ACCEPTED, type FakeCore, type ModelScript } from './testing/fakeCore';
import { openSqlStore } from './testing/sqlStore';

function runtimeOver(core: FakeCore, call: CommandCall) {
  const harness = new AgentHarness(new DurableSqlDatabase(call));
  const runtime = new DurableAgentRuntime({
    harness: async () => harness,
    tools: createCoreToolHost(call),
    status: async () => (await call('agent_byok_status', {})) as ProviderStatus,
    transport: core.transport,
  });
  const events: AgentEvent[] = [];
  runtime.subscribe((event) => events.push(event));
  return { runtime, harness, events };
}

const request = (extra: Partial<StartRequest> = {}): StartRequest => ({
  agentId: 'zarp-durable',
  message: '明天下午两点安排一小时写周报',
  scheduleJson: JSON.stringify({ today: '2026-12-17', items: [] }),
  approvalMode: 'full',
  threadId: 't1',
  messageId: 'm1',
  ...extra,
});

const block = { title: '写周报', date: '2026-12-18', startMin: 840, endMin: 900 };

// Proposes once, then answers in text once a tool result is in the conversation.
const proposeThenAnswer: ModelScript = ({ body }) =>
  body.messages.some((m) => m.role === 'tool')
    ? { text: '已为你安排好了。' }
    : { toolCalls: [{ id: 'call_1', name: 'propose_blocks', args: { blocks: [block] } }] };

const until = async (condition: () => boolean) => {
  for (let i = 0; i < 500 && !condition(); i += 1) await new Promise((resolve) => setTimeout(resolve, 2));
  if (!condition()) throw new Error('condition never held');
};

describe('DurableAgentRuntime', () => {
  it('runs a turn: streams the reply, numbers the proposal, reports usage and closes its tool session', async () => {
    const store = await openSqlStore();
    const core = fakeCore(store, proposeThenAnswer);
    const { runtime, events } = runtimeOver(core, core.call);
    const { runId } = await runtime.start(request());
    const outcome = await runtime.wait(runId);

    expect(outcome).toMatchObject({ kind: 'done', message: '', reply: '已为你安排好了。' });
    expect(outcome.proposals).toEqual([
      { sequence: 0, summary: 'new blocks', blocks: [block], updates: [], deletes: [] },
    ]);
    expect(events.map((e) => e.kind)).toEqual(['toolCall', 'proposal', 'toolResult', 'text', 'text', 'usage']);
    expect(events.find((e) => e.kind === 'proposal')).toMatchObject({
      runId,
      sequence: 0,
      recurringDeletes: [],
      workspace: {},
    });
    expect(events.filter((e) => e.kind === 'text').map((e) => e.text)).toEqual(['已为你安', '排好了。']);
    expect(events.at(-1)).toMatchObject({ metric: 'turn', input: 20, output: 10, size: 128000 });

    // The model saw the instructions and the tool result; the key never left the core.
    const second = core.modelCalls[1].body.messages;
    expect(second[0]).toMatchObject({ role: 'system' });
    expect(String(second[0].content)).toContain("Today is 2026-12-17. Reply in the user's language.");
    expect(second.find((m) => m.role === 'tool')?.content).toBe(PROPOSAL_ACCEPTED);
    expect(core.openSessions.size).toBe(0);
    await expect(runtime.wait(runId)).rejects.toThrow(TEXTS.unknownRun);
  });

  it('asks in "request" mode and checks the answer before it counts', async () => {
    const store = await openSqlStore();
    const core = fakeCore(store, proposeThenAnswer);
    const { runtime, events } = runtimeOver(core, core.call);
    const { runId } = await runtime.start(request({ approvalMode: 'request' }));
    await until(() => events.some((e) => e.kind === 'approvalRequest'));
    const asked = events.find((e) => e.kind === 'approvalRequest')!;
    expect(asked).toMatchObject({ requestId: 'call_1', toolName: 'propose_blocks', title: '', multiple: false });
    expect(asked.input).toBe(JSON.stringify({ blocks: [block] }, null, 2));

    await expect(runtime.respond({ runId, requestId: 'call_1', optionIds: ['allow', 'reject'] })).rejects.toThrow(
      TEXTS.invalidApproval,
    );
    await expect(runtime.respond({ runId, requestId: 'call_1', optionIds: 'allow' })).rejects.toThrow(
      TEXTS.invalidApproval,
    );
    await expect(runtime.respond({ runId, requestId: 'other', optionIds: ['allow'] })).rejects.toThrow(
      EXPIRED_APPROVAL,
    );
    await runtime.respond({ runId, requestId: 'call_1', optionIds: ['reject'] });
    const outcome = await runtime.wait(runId);

    // Declined: no proposal, and the model was told so.
    expect(outcome.proposals).toEqual([]);
    expect(core.commands.filter((c) => c.cmd === 'agent_tool_call')).toEqual([]);
    expect(core.modelCalls[1].body.messages.find((m) => m.role === 'tool')?.content).toBe(TEXTS.declined);
    await expect(runtime.respond({ runId, requestId: 'call_1', optionIds: ['allow'] })).rejects.toThrow(
      EXPIRED_APPROVAL,
    );
  });

  it('in "auto" mode asks the risk check and runs a low-risk call without asking', async () => {
    const store = await openSqlStore();
    const core = fakeCore(store, proposeThenAnswer, { agent_assess_risk: () => true });
    const { runtime, events } = runtimeOver(core, core.call);
    const { runId } = await runtime.start(
      request({ approvalMode: 'auto', expectedByok: { baseUrl: 'https://models.example/v1/', model: 'm' } }),
    );
    const outcome = await runtime.wait(runId);
    expect(outcome.proposals).toHaveLength(1);
    expect(events.some((e) => e.kind === 'approvalRequest')).toBe(false);
    const risk = core.commands.find((c) => c.cmd === 'agent_assess_risk')!;
    expect(risk.args.request).toMatchObject({ toolName: 'propose_blocks', arguments: { blocks: [block] } });
  });

  it('refuses a start whose endpoint is missing or changed', async () => {
    const store = await openSqlStore();
    const core = fakeCore(store, proposeThenAnswer);
    const { runtime } = runtimeOver(core, core.call);
    await expect(
      runtime.start(request({ expectedByok: { baseUrl: 'https://other.example/v1', model: 'm' } })),
    ).rejects.toThrow(TEXTS.customApiChanged);
    const unset = fakeCore(store, proposeThenAnswer, {
      agent_byok_status: () => ({ configured: false, provider: 'openai', baseUrl: '', model: '' }),
    });
    await expect(runtimeOver(unset, unset.call).runtime.start(request())).rejects.toThrow(TEXTS.configureCustomApi);
  });

  it('takes a steer into the running turn and answers it before the turn ends', async () => {
    const store = await openSqlStore();
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const core = fakeCore(store, async ({ body }) => {
      const users = body.messages.filter((m) => m.role === 'user').map((m) => String(m.content));
      if (users.length === 1) {
        await gate;
        return { text: '先写周报。' };
      }
      return { text: `也加上：${users[1]}` };
    });
    const { runtime, events } = runtimeOver(core, core.call);
    const { runId } = await runtime.start(request());
    await until(() => core.modelCalls.length === 1);
    await runtime.steer(runId, { id: 'steer-1', text: '再加半小时复盘' });
    await expect(runtime.steer(runId, { id: 'steer-2', text: '  ' })).rejects.toThrow(TEXTS.steeringUnavailable);
    release();
    const outcome = await runtime.wait(runId);
    expect(outcome).toMatchObject({ kind: 'done', reply: '也加上：再加半小时复盘' });
    expect(core.modelCalls).toHaveLength(2);
    expect(
      events
        .filter((e) => e.kind === 'text')
        .map((e) => e.text)
        .join(''),
    ).toBe('先写周报。也加上：再加半小时复盘');
    await expect(runtime.steer(runId, { id: 'steer-3', text: 'late' })).rejects.toThrow(TEXTS.steeringUnavailable);
  });

  it('stops a run waiting for approval: the answer expires, the outcome is a silent error, the session is closed', async () => {
    const store = await openSqlStore();
    const core = fakeCore(store, proposeThenAnswer);
    const { runtime, events } = runtimeOver(core, core.call);
    const { runId } = await runtime.start(request({ approvalMode: 'request' }));
    await until(() => events.some((e) => e.kind === 'approvalRequest'));
    await runtime.stop(runId);
    expect(await runtime.wait(runId)).toMatchObject({ kind: 'error', message: '', reply: '', proposals: [] });
    await expect(runtime.respond({ runId, requestId: 'call_1', optionIds: ['allow'] })).rejects.toThrow(
      EXPIRED_APPROVAL,
    );
    await until(() => core.openSessions.size === 0);
    expect(core.commands.filter((c) => c.cmd === 'agent_tool_call')).toEqual([]);
    // Nothing is left to resume.
    expect(await runtimeOver(core, core.call).runtime.recoverable()).toEqual([]);
  });

  it('resumes a turn cut off after its proposal was taken: not asked again, not taken twice', async () => {
    const store = await openSqlStore();
    const core = fakeCore(store, proposeThenAnswer);

    // First process: the app quits right after the proposal's checkpoint is
    // committed, before the tool's result reaches the conversation.
    let taken = false;
    let frozen = false;
    const firstCall: CommandCall = async (cmd, args) => {
      if (frozen && cmd.startsWith('durable_')) return new Promise(() => undefined);
      const answer = await core.call(cmd, args);
      if (cmd === 'durable_sql' && args.op === 'run' && String(args.sql).startsWith('UPDATE tasks')) {
        taken ||= JSON.stringify(args.params).includes('\\"calls\\":[\\"call_1\\"]');
      }
      if (cmd === 'durable_sql' && args.op === 'commit' && taken) frozen = true;
      return answer;
    };
    const first = runtimeOver(core, firstCall);
    const { runId } = await first.runtime.start(request({ approvalMode: 'request' }));
    await until(() => first.events.some((e) => e.kind === 'approvalRequest'));
    await first.runtime.respond({ runId, requestId: 'call_1', optionIds: ['allow'] });
    await until(() => frozen);
    first.harness.close();
    expect(first.events.filter((e) => e.kind === 'proposal')).toHaveLength(1);

    // Second process: the run is listed, resumed, and finishes.
    const second = runtimeOver(core, core.call);
    expect(second.runtime.hasReviewed()).toBe(false);
    expect(await second.runtime.recoverable()).toEqual([
      { runId, agentId: 'zarp-durable', threadId: 't1', messageId: 'm1' },
    ]);
    expect(second.runtime.hasReviewed()).toBe(false);
    const resumed = await second.runtime.start(request({ approvalMode: 'request', recoverRunId: runId }));
    expect(resumed.runId).toBe(runId);
    const outcome = await second.runtime.wait(runId);

    expect(outcome.kind).toBe('done');
    expect(outcome.reply).toBe('已为你安排好了。');
    expect(outcome.proposals.map((p) => p.sequence)).toEqual([0]);
    expect(second.events.map((e) => e.kind)).not.toContain('approvalRequest');
    expect(second.events.map((e) => e.kind)).not.toContain('proposal');
    // The replayed call ran against the new session and the model was told the turn was restored.
    const calls = core.commands.filter((c) => c.cmd === 'agent_tool_call').map((c) => c.args.handle);
    expect(calls).toEqual(['h1', 'h2']);
    const opened = core.commands.filter((c) => c.cmd === 'agent_tool_session_open').map((c) => c.args.request);
    expect(opened[1]).toMatchObject({ resumed: true });
    const last = core.modelCalls.at(-1)!.body.messages;
    expect(String(last[0].content)).toContain(TEXTS.restored);
    expect(last.filter((m) => m.role === 'tool')).toHaveLength(1);
    expect(second.runtime.hasReviewed()).toBe(true);
    expect(await second.runtime.recoverable()).toEqual([]);
  });
});
