import { beforeEach, describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import type { AgentRunEvent, ChatAgentService } from './agentService';
import { createApprovalStore } from './approvals';
import { chatUsage, shownUsage, threadUsageOf } from './chatRuntime';
import { addThread, newThread } from './threads';
import { sendTurn } from './turn';

const usage = (fields: Record<string, unknown>): AgentRunEvent => ({ kind: 'usage', runId: 'r', ...fields });

beforeEach(() => chatUsage.reset());

describe('thread usage figures', () => {
  it.each([
    ['an agent context report', { metric: 'context', used: 900, size: 200000 }, false, 'acp', 900, 200000],
    ['an API turn', { metric: 'turn', input: 120, output: 30, size: null }, true, 'api', 150, null],
    ['a command-line turn', { metric: 'turn', input: 5, output: null }, false, 'cli', 5, null],
  ])('%s', (_name, fields, api, source, used, window) => {
    expect(threadUsageOf(usage(fields), 'k', api)).toMatchObject({
      providerKey: 'k',
      source,
      usedTokens: used,
      contextWindowTokens: window,
    });
  });

  it('drops API figures once the own-key window or endpoint changes, and keeps the rest', () => {
    const key = 'byok:https://api.example.com/v1:m';
    chatUsage.record('t-api', usage({ metric: 'turn', input: 10, output: 5 }), key, true);
    chatUsage.record('t-cli', usage({ metric: 'turn', input: 7, output: 1 }), 'cli:claude:opus');
    chatUsage.record('t-acp', usage({ metric: 'context', used: 3, size: 10 }), 'cli:kimi:');
    // The first read of the saved settings measures nothing anew.
    chatUsage.setByok(8000, key);
    expect(Object.keys(chatUsage.snapshot().threads).sort()).toEqual(['t-acp', 't-api', 't-cli']);
    chatUsage.setByok(8000, key);
    expect(chatUsage.of('t-api')).toBeDefined();
    // The window shown for an API run that reported none is the saved one.
    expect(shownUsage(chatUsage.snapshot(), 't-api', key)?.contextWindowTokens).toBe(8000);
    expect(shownUsage(chatUsage.snapshot(), 't-api', 'cli:claude:opus')).toBeUndefined();
    chatUsage.setByok(16000, key);
    expect(Object.keys(chatUsage.snapshot().threads).sort()).toEqual(['t-acp', 't-cli']);
    chatUsage.record('t-api', usage({ metric: 'turn', input: 1, output: 1 }), key, true);
    chatUsage.setByok(16000, 'byok:https://other.example.com:m');
    expect(chatUsage.of('t-api')).toBeUndefined();
    expect(chatUsage.snapshot()).toMatchObject({
      byokContextWindowTokens: 16000,
      byokProviderKey: 'byok:https://other.example.com:m',
    });
  });
});

describe('usage of a turn', () => {
  it.each([
    [{ kind: 'byok', baseUrl: 'https://api.example.com/v1', model: 'm' }, 'byok:https://api.example.com/v1:m', true],
    [{ kind: 'cli', id: 'claude' }, 'cli:claude:opus', false],
  ])('is kept under the assistant the turn ran with (%o)', async (agent, key, api) => {
    const store = createWorkspaceStore({
      ...defaultWorkspaceState(),
      agent,
      agentModelOptions: { claude: { model: 'opus' } },
    });
    const thread = addThread(store, newThread('chat'));
    const listeners = new Set<(e: AgentRunEvent) => void>();
    const service: ChatAgentService = {
      start: async () => ({ runId: 'r1' }),
      wait: async () => {
        // The person switches assistant mid-run: the figures stay with the run's.
        store.setState({ agent: { kind: 'cli', id: 'codex' } });
        listeners.forEach((l) => l({ kind: 'usage', runId: 'r1', metric: 'turn', input: 4, output: 2 }));
        return { kind: 'done', message: '', reply: 'ok' };
      },
      stop: async () => {},
      subscribe: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
      respond: async () => {},
    };
    const seen: unknown[] = [];
    await sendTurn(
      {
        store,
        service,
        approvals: createApprovalStore(async () => {}),
        locale: 'en',
        invoke: async () => {
          throw new Error('no command');
        },
        onUsage: (threadId, event, providerKey, isApi) => seen.push([threadId, event.input, providerKey, isApi]),
      },
      thread.id,
      'hi',
    );
    expect(seen).toEqual([[thread.id, 4, key, api]]);
  });
});
