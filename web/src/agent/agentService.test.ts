// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { AgentService, SERVICE_TEXTS } from './agentService';
import type { AgentEvent, StartRequest } from './runTypes';
import { fakeCore } from './testing/fakeCore';
import { openSqlStore } from './testing/sqlStore';

const inApp: StartRequest = {
  agentId: 'zarp-durable',
  message: '你好',
  scheduleJson: '{"today":"2026-12-17"}',
  approvalMode: 'full',
  threadId: 't',
  messageId: 'm',
};

describe('AgentService', () => {
  it("routes by agent id and passes both runtimes' events to its listeners", async () => {
    const store = await openSqlStore();
    const native = new Set<(event: AgentEvent) => void>();
    const core = fakeCore(store, () => ({ text: '你好！' }), {
      agent_start: () => {
        setTimeout(() => native.forEach((listener) => listener({ kind: 'text', runId: 'n1', text: 'cli' })), 5);
        return { runId: 'n1' };
      },
      agent_wait: () =>
        new Promise((resolve) =>
          setTimeout(() => resolve({ kind: 'done', message: '', reply: 'cli', sessionId: 's', proposals: [] }), 20),
        ),
    });
    const service = new AgentService({
      call: core.call,
      transport: core.transport,
      events: async (listener) => {
        native.add(listener);
        return () => native.delete(listener);
      },
    });
    const events: AgentEvent[] = [];
    service.subscribe((event) => events.push(event));
    const inAppRun = await service.start(inApp);
    expect(await service.wait(inAppRun.runId)).toMatchObject({ kind: 'done', reply: '你好！' });
    const cliRun = await service.start({ ...inApp, agentId: 'claude' });
    expect(await service.wait(cliRun.runId)).toMatchObject({ kind: 'done', reply: 'cli' });
    const text = (runId: string) =>
      events
        .filter((e) => e.kind === 'text' && e.runId === runId)
        .map((e) => e.text)
        .join('');
    expect([text(inAppRun.runId), text(cliRun.runId)]).toEqual(['你好！', 'cli']);
    await expect(service.wait(cliRun.runId)).rejects.toThrow(SERVICE_TEXTS.unknownRun);
    await expect(service.steer(cliRun.runId, { id: 's', text: 'x' })).rejects.toThrow(
      SERVICE_TEXTS.steeringUnavailable,
    );
    await expect(service.respond({ runId: 'nope', requestId: 'r', optionIds: ['allow'] })).rejects.toThrow(
      'This approval request has expired.',
    );
  });

  it('resumes only a run it still lists, discards the other interrupted runs, and goes stale on reset', async () => {
    const store = await openSqlStore();
    // Two turns cut off in an earlier process (their model requests never answer).
    const hanging = fakeCore(store, () => ({ text: 'x' }), {
      durable_model_request: () => new Promise(() => undefined),
    });
    const earlier = new AgentService({
      call: hanging.call,
      transport: hanging.transport,
      events: async () => () => undefined,
    });
    const a = await earlier.start(inApp);
    const b = await earlier.start({ ...inApp, threadId: 't2' });
    await new Promise((resolve) => setTimeout(resolve, 50));

    const core = fakeCore(store, () => ({ text: '继续完成了。' }));
    const options = { call: core.call, transport: core.transport, events: async () => () => undefined };
    const refused = new AgentService(options);
    await expect(refused.start({ ...inApp, recoverRunId: 'gone' })).rejects.toThrow(SERVICE_TEXTS.notResumable);

    const service = new AgentService(options);
    expect((await service.list()).map((run) => run.runId).sort()).toEqual([a.runId, b.runId].sort());
    const resumed = await service.start({ ...inApp, recoverRunId: a.runId });
    expect(resumed.runId).toBe(a.runId);
    expect(await service.wait(a.runId)).toMatchObject({ kind: 'done', reply: '继续完成了。' });
    // b was discarded by the start: nothing is left to resume.
    expect(await new AgentService(options).list()).toEqual([]);

    // A reset while a start waits in line makes it stale.
    const slow = new AgentService(options);
    const starting = slow.start(inApp);
    const reset = slow.reset();
    await expect(starting).rejects.toThrow(SERVICE_TEXTS.staleAccount);
    await reset;
  });

  it('builds its runtimes afresh once the store has moved to another workspace owner', async () => {
    const store = await openSqlStore();
    const core = fakeCore(store, () => ({ text: '好' }));
    const service = new AgentService({
      call: core.call,
      transport: core.transport,
      events: async () => () => undefined,
    });
    const first = await service.start(inApp);
    await service.wait(first.runId);
    store.epoch += 1;
    await expect(service.start(inApp)).rejects.toBe('DURABLE_ACCOUNT_CHANGED');
    const again = await service.start(inApp);
    expect(await service.wait(again.runId)).toMatchObject({ kind: 'done', reply: '好' });
  });
});
