import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import type { AgentRunEvent, ChatAgentService, ChatStartRequest, RunOutcome } from './agentService';
import { createApprovalStore } from './approvals';
import { cursorFailure } from './cursorFailures';
import { addThread, messagesOf, newThread } from './threads';
import { sendTurn } from './turn';

const CLOSED_ZH = 'Cursor 连接中断（WritableIterable is closed），回复可能不完整。请重试；如果反复出现，可以新建对话。';
const TLS_EN =
  "Cursor couldn't establish a secure connection to the model service, so the reply may be incomplete. Try again.";

describe("Cursor's failure lines", () => {
  it.each([
    [
      'a closed stream as the last line',
      '先看周三。\nError: WritableIterable is closed\n',
      '',
      'zh',
      '先看周三。',
      CLOSED_ZH,
    ],
    [
      'a failed secure connection in the error message',
      '部分回复',
      'agent failed: Client network socket disconnected before secure TLS connection was established',
      'en',
      '部分回复',
      TLS_EN,
    ],
  ] as const)('%s', (_name, reply, error, locale, cut, text) => {
    expect(cursorFailure(reply, error, locale)).toEqual({ reply: cut, error: text });
  });

  it('leaves a reply alone when the marker is not on its last line or is absent', () => {
    expect(cursorFailure('WritableIterable is closed 是什么意思？\n它表示流已关闭。', '', 'zh')).toBeUndefined();
    expect(cursorFailure('好的', 'rate limited', 'en')).toBeUndefined();
  });
});

/** A run that emits its events while waited on and ends with the outcome. */
function run(events: Omit<AgentRunEvent, 'runId'>[], outcome: RunOutcome, during?: () => void) {
  const listeners = new Set<(event: AgentRunEvent) => void>();
  const started: ChatStartRequest[] = [];
  const service: ChatAgentService = {
    start: async (request) => {
      started.push(request);
      return { runId: 'run-1' };
    },
    wait: async () => {
      during?.();
      events.forEach((e) => listeners.forEach((l) => l({ ...e, runId: 'run-1' } as AgentRunEvent)));
      await new Promise((r) => setTimeout(r, 60));
      return outcome;
    },
    stop: async () => {},
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    respond: async () => {},
  };
  return { service, started };
}

async function turn(agent: Record<string, unknown>, service: ChatAgentService, extra = {}) {
  const store = createWorkspaceStore({ ...defaultWorkspaceState(), agent, ...extra });
  const thread = addThread(store, newThread('chat'));
  const replyId = await sendTurn(
    {
      store,
      service,
      approvals: createApprovalStore(async () => {}),
      locale: 'zh',
      invoke: async () => {
        throw new Error('no command');
      },
      timeZone: () => 'UTC',
      now: () => Date.parse('2026-12-17T09:00:00Z'),
    },
    thread.id,
    '你好',
  );
  return { store, reply: messagesOf(store.getState().threads[thread.id]).find((m) => m.id === replyId)! };
}

describe('a Cursor turn and model changes', () => {
  it('cuts a streamed error line off a finished Cursor reply and fails it', async () => {
    const { service } = run([{ kind: 'text', text: '我看了日程。\n[error] WritableIterable is closed' }], {
      kind: 'done',
      message: '',
    });
    const { reply } = await turn({ kind: 'cli', id: 'cursor' }, service);
    expect([reply.text, reply.error]).toEqual(['我看了日程。', CLOSED_ZH]);
  });

  it('keeps the same line in a reply of another agent', async () => {
    const { service } = run([], { kind: 'done', message: '', reply: 'x\nWritableIterable is closed' });
    const { reply } = await turn({ kind: 'cli', id: 'claude' }, service);
    expect([reply.text, reply.error]).toEqual(['x\nWritableIterable is closed', undefined]);
  });

  it.each([
    [
      'Cursor: the model id and its options',
      'cursor',
      undefined,
      { cursorModelId: 'gpt-5.5-high', codexModelId: 'old', agentModelOptions: { cursor: { fast: true } } },
    ],
    [
      "Codex: the option model replaces Codex's own setting",
      'codex',
      undefined,
      { cursorModelId: 'old', codexModelId: '', agentModelOptions: { codex: { fast: true, model: 'gpt-5.5-high' } } },
    ],
    [
      'nothing once the person picked another model during the run',
      'codex',
      { codexModelId: 'their-pick' },
      { cursorModelId: 'old', codexModelId: 'their-pick', agentModelOptions: {} },
    ],
  ] as const)('a modelChanged event stores %s', async (_name, id, pickedDuring, expected) => {
    const storeRef = createWorkspaceStore({
      ...defaultWorkspaceState(),
      agent: { kind: 'cli', id },
      cursorModelId: 'old',
      codexModelId: 'old',
      agentModelOptions: {},
    });
    const { service } = run(
      [{ kind: 'modelChanged', model: 'gpt-5.5-high', options: { fast: true, context: { size: 1 } } }],
      { kind: 'done', message: '', reply: '好' },
      () => pickedDuring && storeRef.setState(pickedDuring),
    );
    const thread = addThread(storeRef, newThread('chat'));
    await sendTurn(
      {
        store: storeRef,
        service,
        approvals: createApprovalStore(async () => {}),
        locale: 'zh',
        invoke: async () => {
          throw new Error('no command');
        },
      },
      thread.id,
      '你好',
    );
    const state = storeRef.getState();
    const { cursorModelId, codexModelId, agentModelOptions } = state;
    expect({ cursorModelId, codexModelId, agentModelOptions }).toEqual(expected);
  });
});
