// @vitest-environment node
import OpenAI from 'openai';
import { describe, expect, it } from 'vitest';
import type { CommandCall } from './durableSql';
import {
  AI_INVALID_REPLY,
  AI_REQUEST_TOO_LARGE,
  AI_TIMEOUT,
  createDurableModelFetch,
  type EventChannel,
} from './modelTransport';

interface FakeCore {
  call: CommandCall;
  requests: Record<string, unknown>[];
  aborts: string[];
  openChannel: (onMessage: (message: unknown) => void) => EventChannel;
}

type Script = (send: (message: unknown) => void, args: Record<string, unknown>) => Promise<unknown>;

// Stands in for the core's two commands: `script` plays the reply's events.
function fakeCore(script: Script): FakeCore {
  const core: FakeCore = {
    requests: [],
    aborts: [],
    openChannel: (onMessage) => ({ onmessage: onMessage, close: () => undefined }),
    call: async (cmd, args) => {
      if (cmd === 'durable_model_abort') {
        core.aborts.push(args.id as string);
        return null;
      }
      if (cmd !== 'durable_model_request') throw `Command ${cmd} not found`;
      core.requests.push(args);
      const channel = args.onEvent as EventChannel;
      return script((message) => channel.onmessage(message), args);
    },
  };
  return core;
}

const sse = (events: unknown[]) =>
  events.map((event) => `data: ${JSON.stringify(event)}\n\n`).join('') + 'data: [DONE]\n\n';

function chunkEvent(content: string, finish: string | null = null) {
  return {
    id: 'c1',
    object: 'chat.completion.chunk',
    created: 1,
    model: 'm',
    choices: [{ index: 0, delta: { content }, finish_reason: finish }],
  };
}

function client(core: FakeCore, extra: Parameters<typeof createDurableModelFetch>[0] = {}) {
  return new OpenAI({
    apiKey: 'keychain-managed',
    baseURL: 'https://models.example/v1',
    maxRetries: 0,
    dangerouslyAllowBrowser: true,
    fetch: createDurableModelFetch({ call: core.call, openChannel: core.openChannel, ...extra }),
  });
}

describe('durable model transport', () => {
  it('streams a reply through the core without handing it the key', async () => {
    const body = sse([chunkEvent('你'), chunkEvent('好'), chunkEvent('', 'stop')]);
    const core = fakeCore(async (send) => {
      send({ type: 'head', status: 200, headers: { 'content-type': 'text/event-stream' } });
      // Split mid-event: the reader must join the pieces.
      send({ type: 'chunk', data: body.slice(0, 17) });
      send({ type: 'chunk', data: body.slice(17) });
      send({ type: 'end' });
      return null;
    });
    const openai = client(core, {
      expectedByok: { baseUrl: 'https://models.example/v1', model: 'm' },
      modelOptions: { effort: 'low' },
    });
    const stream = await openai.chat.completions.create(
      { model: 'm', messages: [{ role: 'user', content: 'hi' }], stream: true },
      { headers: { 'anthropic-beta': 'x', 'x-other': 'y' } },
    );
    let text = '';
    for await (const chunk of stream) text += chunk.choices[0]?.delta.content ?? '';
    expect(text).toBe('你好');

    const [request] = core.requests;
    expect(request.url).toBe('https://models.example/v1/chat/completions');
    expect((JSON.parse(request.body as string) as { messages: unknown }).messages).toEqual([
      { role: 'user', content: 'hi' },
    ]);
    expect(request.headers).toEqual({ 'anthropic-beta': 'x' });
    expect(request.expectedByok).toEqual({ baseUrl: 'https://models.example/v1', model: 'm' });
    expect(request.modelOptions).toEqual({ effort: 'low' });
    expect(JSON.stringify(request)).not.toContain('keychain-managed');
    expect(core.aborts).toEqual([]);
  });

  it('turns the core failure codes before a head into API errors with their status', async () => {
    const cases: [string, number][] = [
      ['CHATGPT_USAGE_LIMIT', 429],
      ['CHATGPT_LOGIN_REQUIRED', 401],
      ['AI_TIMEOUT', 504],
    ];
    for (const [code, status] of cases) {
      const core = fakeCore(async () => Promise.reject(code));
      const failure = await client(core)
        .chat.completions.create({ model: 'm', messages: [{ role: 'user', content: 'hi' }] })
        .catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(OpenAI.APIError);
      expect((failure as InstanceType<typeof OpenAI.APIError>).status).toBe(status);
      expect((failure as InstanceType<typeof OpenAI.APIError>).code).toBe(code);
    }
    // Any other refusal is the request's own failure, unchanged.
    const other = fakeCore(async () => Promise.reject('无法连接这个接口'));
    const fetch = createDurableModelFetch({ call: other.call, openChannel: other.openChannel });
    await expect(fetch('https://x/v1/chat/completions', { method: 'POST', body: '{}' })).rejects.toThrow(
      '无法连接这个接口',
    );
  });

  it('refuses malformed replies and tells the core to stop', async () => {
    const replies: unknown[][] = [
      [{ type: 'head', status: 199, headers: {} }],
      [{ type: 'chunk', data: 'x' }],
      [{ type: 'head', status: 200, headers: { 'content-length': '16777217' } }],
    ];
    for (const events of replies) {
      const core = fakeCore(async (send) => {
        events.forEach(send);
        return new Promise(() => undefined);
      });
      const fetch = createDurableModelFetch({ call: core.call, openChannel: core.openChannel });
      await expect(fetch('https://x/v1/messages', { method: 'POST', body: '{}' })).rejects.toThrow(AI_INVALID_REPLY);
      expect(core.aborts).toEqual([core.requests[0].id]);
    }
    // A second head after the first errors the body.
    const core = fakeCore(async (send) => {
      send({ type: 'head', status: 200, headers: {} });
      send({ type: 'head', status: 200, headers: {} });
      return null;
    });
    const response = await createDurableModelFetch({ call: core.call, openChannel: core.openChannel })('https://x', {
      method: 'POST',
      body: '{}',
    });
    await expect(response.text()).rejects.toThrow(AI_INVALID_REPLY);
  });

  it('fails a reply whose end never comes once the command has answered', async () => {
    const core = fakeCore(async (send) => {
      send({ type: 'head', status: 200, headers: {} });
      send({ type: 'chunk', data: 'partial' });
      return null;
    });
    const fetch = createDurableModelFetch({ call: core.call, openChannel: core.openChannel, graceMs: 20 });
    const response = await fetch('https://x', { method: 'POST', body: '{}' });
    await expect(response.text()).rejects.toThrow(AI_INVALID_REPLY);
    expect(core.aborts).toHaveLength(1);
  });

  it('gives up with AI_TIMEOUT when the whole request takes too long', async () => {
    const core = fakeCore(async (send) => {
      send({ type: 'head', status: 200, headers: {} });
      return new Promise(() => undefined);
    });
    const fetch = createDurableModelFetch({ call: core.call, openChannel: core.openChannel, timeoutMs: 30 });
    const response = await fetch('https://x', { method: 'POST', body: '{}' });
    await expect(response.text()).rejects.toThrow(AI_TIMEOUT);
    expect(core.aborts).toEqual([core.requests[0].id]);
  });

  it('aborts with the caller and refuses what it must not send', async () => {
    let send!: (message: unknown) => void;
    const core = fakeCore(async (s) => {
      send = s;
      s({ type: 'head', status: 200, headers: {} });
      return new Promise(() => undefined);
    });
    const fetch = createDurableModelFetch({ call: core.call, openChannel: core.openChannel });
    const controller = new AbortController();
    const response = await fetch('https://x', { method: 'POST', body: '{}', signal: controller.signal });
    const reading = response.text();
    send({ type: 'chunk', data: 'a' });
    controller.abort();
    await expect(reading).rejects.toBeDefined();
    expect(core.aborts).toEqual([core.requests[0].id]);

    await expect(fetch('https://x', { method: 'GET' })).rejects.toThrow('AI_INVALID_REQUEST');
    // Counted in UTF-8 bytes: 14 Mi three-byte characters pass the character count only.
    await expect(fetch('https://x', { method: 'POST', body: '你'.repeat(14 * 1024 * 1024) })).rejects.toThrow(
      AI_REQUEST_TOO_LARGE,
    );
    expect(core.requests).toHaveLength(1);
  });
});
