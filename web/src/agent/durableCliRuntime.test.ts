// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { CLI_TEXTS, DurableCliRuntime } from './durableCliRuntime';
import { DurableSqlDatabase, type CommandCall } from './durableSql';
import { AgentHarness } from './framework';
import type { AgentEvent, StartRequest } from './runTypes';
import { openSqlStore, type SqlStore } from './testing/sqlStore';

type Handlers = Record<string, (args: Record<string, unknown>) => unknown>;

function cliRuntime(store: SqlStore, handlers: Handlers) {
  const native = new Set<(event: AgentEvent) => void>();
  const commands: { cmd: string; args: Record<string, unknown> }[] = [];
  const call: CommandCall = async (cmd, args) => {
    if (!cmd.startsWith('durable_')) commands.push({ cmd, args });
    const handler = handlers[cmd];
    return handler ? handler(args) : store.call(cmd, args);
  };
  const harness = new AgentHarness(new DurableSqlDatabase(call));
  const runtime = new DurableCliRuntime({
    harness: async () => harness,
    call,
    events: async (listener) => {
      native.add(listener);
      return () => native.delete(listener);
    },
  });
  const events: AgentEvent[] = [];
  runtime.subscribe((event) => events.push(event));
  const send = (event: AgentEvent) => native.forEach((listener) => listener(event));
  return { runtime, harness, events, commands, send };
}

const request: StartRequest = {
  agentId: 'claude',
  message: '安排明天',
  scheduleJson: '{}',
  threadId: 't',
  messageId: 'm',
};
const proposal = (n: number) => ({ summary: `p${n}`, blocks: [{ title: `b${n}` }], updates: [], deletes: [] });

describe('DurableCliRuntime', () => {
  it('takes native proposals in number order, once each, including events that came before the run was attached', async () => {
    const store = await openSqlStore();
    let finish!: (outcome: unknown) => void;
    const cli = cliRuntime(store, {
      agent_start: () => {
        // Sent before the start has even answered.
        cli.send({ kind: 'proposal', runId: 'n1', sequence: 2, ...proposal(2) });
        cli.send({ kind: 'text', runId: 'n1', text: 'hi' });
        return { runId: 'n1' };
      },
      agent_wait: () => new Promise((resolve) => (finish = resolve)),
    });
    const { runId } = await cli.runtime.start(request);
    await new Promise((resolve) => setTimeout(resolve, 20));
    cli.send({ kind: 'proposal', runId: 'n1', sequence: 0, ...proposal(0) });
    cli.send({ kind: 'proposal', runId: 'n1', sequence: 0, ...proposal(0) });
    cli.send({ kind: 'session', runId: 'n1', sessionId: 's-1' });
    cli.send({ kind: 'proposal', runId: 'n1', sequence: 1, ...proposal(1) });
    cli.send({ kind: 'proposal', runId: 'other', sequence: 0, ...proposal(9) });
    cli.send({ kind: 'done', runId: 'n1', sessionId: 's-1', message: 'ok', proposals: [] });
    await new Promise((resolve) => setTimeout(resolve, 20));
    // The wait lists a proposal already taken: it is the same one.
    finish({ kind: 'done', message: '', reply: 'ok', sessionId: null, proposals: [{ sequence: 0, ...proposal(0) }] });
    const outcome = await cli.runtime.wait(runId);

    expect(outcome.proposals.map((p) => [p.sequence, p.summary])).toEqual([
      [0, 'p0'],
      [1, 'p1'],
      [2, 'p2'],
    ]);
    expect(outcome.sessionId).toBe('s-1');
    const kinds = cli.events.map((e) => [e.kind, e.runId, e.summary ?? e.text ?? e.sessionId]);
    expect(kinds).toEqual([
      ['text', runId, 'hi'],
      ['proposal', runId, 'p0'],
      ['session', runId, 's-1'],
      ['proposal', runId, 'p1'],
      ['proposal', runId, 'p2'],
    ]);
    expect(cli.commands.find((c) => c.cmd === 'agent_start')?.args.request).toEqual({
      agentId: 'claude',
      message: '安排明天',
      scheduleJson: '{}',
    });
  });

  it('after a restart, refuses a run another instance owns and relaunches one whose process is gone', async () => {
    for (const [reaped, expected] of [
      ['owned', CLI_TEXTS.owned],
      ['gone', 'relaunched'],
    ] as const) {
      const store = await openSqlStore();
      // First process: the run starts, reports its session, and the app quits mid-wait.
      const first = cliRuntime(store, {
        agent_start: () => ({ runId: 'n1' }),
        agent_wait: () => new Promise(() => undefined),
      });
      const { runId } = await first.runtime.start(request);
      await new Promise((resolve) => setTimeout(resolve, 20));
      first.send({ kind: 'session', runId: 'n1', sessionId: 's-1' });
      await new Promise((resolve) => setTimeout(resolve, 20));
      first.harness.close();

      const second = cliRuntime(store, {
        agent_reap: () => reaped,
        agent_start: () => ({ runId: 'n2' }),
        agent_wait: () => ({ kind: 'done', message: '', reply: 'relaunched', sessionId: 's-2', proposals: [] }),
      });
      expect(await second.runtime.recoverable()).toEqual([{ runId, agentId: 'claude', threadId: 't', messageId: 'm' }]);
      await second.runtime.start({ ...request, recoverRunId: runId });
      const outcome = await second.runtime.wait(runId);
      if (reaped === 'owned') {
        expect(outcome).toMatchObject({ kind: 'error', message: expected });
        expect(second.commands.some((c) => c.cmd === 'agent_start')).toBe(false);
      } else {
        expect(outcome).toMatchObject({ kind: 'done', reply: expected, sessionId: 's-2' });
        expect(second.commands.find((c) => c.cmd === 'agent_reap')?.args).toEqual({ runId: 'n1' });
        expect(second.commands.find((c) => c.cmd === 'agent_start')?.args.request).toEqual({
          agentId: 'claude',
          scheduleJson: '{}',
          resume: 's-1',
          history: [],
          message: CLI_TEXTS.restart + '安排明天',
        });
      }
    }
  });

  it('stops a running native run and forwards permission answers to the current one', async () => {
    const store = await openSqlStore();
    const cli = cliRuntime(store, {
      agent_start: () => ({ runId: 'n1' }),
      agent_wait: () => new Promise(() => undefined),
      agent_stop: () => null,
      agent_reap: () => 'stopped',
      agent_respond_permission: () => null,
    });
    const { runId } = await cli.runtime.start(request);
    await new Promise((resolve) => setTimeout(resolve, 20));
    await cli.runtime.respond({ runId, requestId: 'r1', optionIds: ['allow'] });
    await cli.runtime.stop(runId);
    const outcome = await cli.runtime.wait(runId);
    expect(outcome).toMatchObject({ kind: 'error', message: '' });
    const tail = cli.commands.slice(2).map((c) => [c.cmd, c.args.runId]);
    expect(tail).toEqual([
      ['agent_respond_permission', 'n1'],
      ['agent_stop', 'n1'],
      ['agent_reap', 'n1'],
    ]);
    await expect(cli.runtime.respond({ runId, requestId: 'r1', optionIds: ['allow'] })).rejects.toThrow(
      'This approval request has expired.',
    );
  });
});
