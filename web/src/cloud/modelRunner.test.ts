import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AgentRunEvent, ChatStartRequest } from '../chat/agentService';
import {
  CLOUD_RUN_LIMIT,
  CLOUD_RUN_TIMEOUT_MS,
  createCloudModelRunner,
  type CloudModelPorts,
  type CloudStreamEvent,
} from './modelRunner';

const ALICE = 'account:' + 'a'.repeat(64);
const BOB = 'account:' + 'b'.repeat(64);
const bytes = (text: string) => [...new TextEncoder().encode(text)];

interface OpenStream {
  owner: string;
  body: Record<string, unknown>;
  send: (event: CloudStreamEvent) => void;
  resolve: () => void;
  reject: (reason: unknown) => void;
}

// The core's side: every stream stays open until the test ends it.
function fakeCore(owner: string | null = ALICE) {
  const streams: OpenStream[] = [];
  const aborts: string[] = [];
  let active = owner;
  const ownerListeners = new Set<(owner: string | null) => void>();
  let next = 0;
  const ports: CloudModelPorts = {
    stream: (streamOwner, body, onEvent) =>
      new Promise<void>((resolve, reject) => {
        streams.push({ owner: streamOwner, body, send: onEvent, resolve, reject });
      }),
    abort: async (_owner, requestId) => {
      aborts.push(requestId);
    },
    activeOwner: () => active,
    onOwnerChange: (listener) => {
      ownerListeners.add(listener);
      return () => ownerListeners.delete(listener);
    },
    newId: () => `0000aaaa-0000-4000-8000-${String(++next).padStart(12, '0')}`,
  };
  const switchTo = (owner: string | null) => {
    active = owner;
    ownerListeners.forEach((listener) => listener(owner));
  };
  return { ports, streams, aborts, switchTo };
}

const request = (message = 'hi'): ChatStartRequest => ({
  agentId: 'zarp-managed',
  message,
  scheduleJson: '{}',
  history: [{ role: 'assistant', text: 'earlier' }],
  mode: 'chat',
  approvalMode: 'ask',
  threadId: 't',
  messageId: 'm',
});

describe('cloud model runner', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('turns the streamed deltas into text events and ends with the whole reply', async () => {
    const core = fakeCore();
    const runner = createCloudModelRunner(core.ports);
    const events: AgentRunEvent[] = [];
    void runner.subscribe((event) => events.push(event));
    const { runId } = await runner.start(request('plan my day'));
    const stream = core.streams[0];
    expect(stream.owner).toBe(ALICE);
    expect(stream.body).toMatchObject({ requestId: runId, stream: true });
    expect(stream.body.messages).toEqual([
      { role: 'assistant', content: 'earlier' },
      { role: 'user', content: 'plan my day' },
    ]);
    const sse = 'data: {"delta":"Grüß"}\n\ndata: {"delta":" dich"}\n\ndata: [DONE]\n\n';
    const all = bytes(sse);
    stream.send({ type: 'head', status: 200, content_type: 'text/event-stream' });
    // Cut inside the "ü" and inside an event: nothing is lost or doubled.
    stream.send({ type: 'chunk', data: all.slice(0, 19) });
    stream.send({ type: 'chunk', data: all.slice(19) });
    stream.send({ type: 'end' });
    stream.resolve();
    await expect(runner.wait(runId)).resolves.toMatchObject({ kind: 'done', message: 'Grüß dich' });
    expect(events.filter((e) => e.kind === 'text').map((e) => e.text)).toEqual(['Grüß', ' dich']);
    expect(events.at(-1)).toMatchObject({ kind: 'done', runId });
  });

  it('runs at most eight at once and frees a place when one ends', async () => {
    const core = fakeCore();
    const runner = createCloudModelRunner(core.ports);
    const ids: string[] = [];
    for (let i = 0; i < CLOUD_RUN_LIMIT; i += 1) ids.push((await runner.start(request())).runId);
    await expect(runner.start(request())).rejects.toThrow('AI_BUSY');
    core.streams[0].reject(new Error('CLOUD_NETWORK_ERROR'));
    await expect(runner.wait(ids[0])).resolves.toEqual({ kind: 'error', message: 'CLOUD_NETWORK_ERROR' });
    await expect(runner.start(request())).resolves.toHaveProperty('runId');
    await expect(runner.start(request())).rejects.toThrow('AI_BUSY');
  });

  it('ends a run after 210000 ms and aborts its stream', async () => {
    const core = fakeCore();
    const runner = createCloudModelRunner(core.ports);
    const { runId } = await runner.start(request());
    let outcome: unknown;
    void runner.wait(runId).then((o) => (outcome = o));
    await vi.advanceTimersByTimeAsync(CLOUD_RUN_TIMEOUT_MS - 1);
    expect(outcome).toBeUndefined();
    expect(core.aborts).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toEqual({ kind: 'error', message: 'AI_TIMEOUT' });
    expect(core.aborts).toEqual([runId]);
    // The core's late answer changes nothing.
    core.streams[0].resolve();
    await expect(runner.wait(runId)).resolves.toEqual({ kind: 'error', message: 'AI_TIMEOUT' });
  });

  it('fails the runs of an account that is no longer the signed-in one', async () => {
    const core = fakeCore();
    const runner = createCloudModelRunner(core.ports);
    const { runId } = await runner.start(request());
    core.streams[0].send({ type: 'head', status: 200, content_type: 'text/event-stream' });
    core.switchTo(BOB);
    await expect(runner.wait(runId)).resolves.toEqual({ kind: 'error', message: 'CLOUD_STALE_ACCOUNT' });
    expect(core.aborts).toEqual([runId]);
    const bobs = await runner.start(request());
    expect(core.streams[1].owner).toBe(BOB);
    core.switchTo(null);
    await expect(runner.wait(bobs.runId)).resolves.toMatchObject({ message: 'CLOUD_STALE_ACCOUNT' });
    await expect(runner.start(request())).rejects.toThrow('CLOUD_LOGIN_REQUIRED');
  });

  it('answers an unknown run with AI_UNAVAILABLE and an error reply with its code', async () => {
    const core = fakeCore();
    const runner = createCloudModelRunner(core.ports);
    await expect(runner.wait('nope')).rejects.toThrow('AI_UNAVAILABLE');
    const cases: [number, string, string][] = [
      [429, '{"error":{"code":"AI_QUOTA_EXCEEDED"}}', 'AI_QUOTA_EXCEEDED'],
      [401, '{"error":"UNAUTHORIZED"}', 'UNAUTHORIZED'],
      [502, '<html>bad gateway</html>', 'HTTP 502'],
    ];
    for (const [status, body, message] of cases) {
      const { runId } = await runner.start(request());
      const stream = core.streams.at(-1)!;
      stream.send({ type: 'head', status, content_type: 'application/json' });
      stream.send({ type: 'chunk', data: bytes(body) });
      stream.send({ type: 'end' });
      stream.resolve();
      await expect(runner.wait(runId)).resolves.toEqual({ kind: 'error', message });
    }
  });

  it('stops a run at the caller’s word', async () => {
    const core = fakeCore();
    const runner = createCloudModelRunner(core.ports);
    const { runId } = await runner.start(request());
    await runner.stop(runId);
    await expect(runner.wait(runId)).resolves.toEqual({ kind: 'error', message: 'AI_CANCELLED' });
    expect(core.aborts).toEqual([runId]);
  });
});
