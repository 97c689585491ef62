// @vitest-environment node
// A turn on an own key whose model streams without end: the real agent
// service, runtime and model transport over the fake core, whose model keeps
// sending text until the transport cuts the reply at its 16 MiB.
import { describe, expect, it } from 'vitest';
import { AgentService } from '../agent/agentService';
import type { EventChannel } from '../agent/modelTransport';
import { RESPONSE_LIMIT_BYTES } from '../agent/modelTransport';
import { fakeCore } from '../agent/testing/fakeCore';
import { openSqlStore } from '../agent/testing/sqlStore';
import { documentOf } from '../workspace/document';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import { createApprovalStore } from './approvals';
import {
  REPLY_TEXT_LIMIT,
  addThread,
  appendAgentText,
  beginAgentTurn,
  boundedReplyText,
  messagesOf,
  newThread,
  pushThought,
} from './threads';
import { sendTurn } from './turn';

const PIECE = 60_000;

/** One Chat Completions delta event; the first names the role. */
const delta = (index: number) =>
  `data: ${JSON.stringify({
    id: 'c',
    object: 'chat.completion.chunk',
    created: 1,
    model: 'm',
    choices: [
      {
        index: 0,
        delta: { ...(index === 0 ? { role: 'assistant' } : {}), content: `<${index}>` + 'y'.repeat(PIECE) },
        finish_reason: null,
      },
    ],
  })}\n\n`;

describe('an own-key reply that never ends', () => {
  it('fails as unreadable and keeps only the start of its text, in the thread and in the agent store', async () => {
    const sql = await openSqlStore();
    const aborted = new Set<unknown>();
    let sent = 0;
    const core = fakeCore(sql, () => ({ text: '' }), {
      durable_model_abort: (args) => {
        aborted.add(args.id);
        return null;
      },
      durable_model_request: async (args) => {
        const channel = args.onEvent as EventChannel;
        channel.onmessage({ type: 'head', status: 200, headers: { 'content-type': 'text/event-stream' } });
        for (let index = 0; !aborted.has(args.id); index += 1) {
          const data = delta(index);
          sent += data.length;
          channel.onmessage({ type: 'chunk', data });
          await new Promise((resolve) => setImmediate(resolve));
        }
        return null;
      },
    });
    const service = new AgentService({ call: core.call, transport: core.transport, events: async () => () => {} });
    const store = createWorkspaceStore({
      ...defaultWorkspaceState(),
      agent: { kind: 'byok', baseUrl: 'https://models.example/v1', model: 'm' },
    });
    const thread = addThread(store, newThread('chat'));

    const replyId = await sendTurn(
      { store, service, approvals: createApprovalStore(async () => {}), locale: 'en' },
      thread.id,
      'write forever',
    );

    expect(sent).toBeGreaterThan(RESPONSE_LIMIT_BYTES);
    const reply = messagesOf(store.getState().threads[thread.id]).find((m) => m.id === replyId)!;
    expect(reply.error).toBe("The model's reply couldn't be read. Try again.");
    expect(reply.text.startsWith('<0>yyy')).toBe(true);
    expect(reply.text).toHaveLength(REPLY_TEXT_LIMIT + 1);
    expect(reply.text.endsWith('…')).toBe(true);
    expect(JSON.stringify(documentOf(store.getState())).length).toBeLessThan(2 * REPLY_TEXT_LIMIT);
    // The agent store keeps no copy of the cut reply either.
    expect(sql.db.export().byteLength).toBeLessThan(1_000_000);
  }, 60_000);

  it('cuts text and thinking once, never inside a surrogate pair, and stops changing the thread when full', () => {
    const emoji = '😀';
    const cases: [string, string][] = [
      ['a'.repeat(REPLY_TEXT_LIMIT), 'a'.repeat(REPLY_TEXT_LIMIT)],
      ['a'.repeat(REPLY_TEXT_LIMIT + 5), 'a'.repeat(REPLY_TEXT_LIMIT) + '…'],
      ['a'.repeat(REPLY_TEXT_LIMIT - 2) + emoji, 'a'.repeat(REPLY_TEXT_LIMIT - 2) + emoji],
      ['a'.repeat(REPLY_TEXT_LIMIT - 1) + emoji, 'a'.repeat(REPLY_TEXT_LIMIT - 1) + '…'],
      ['a'.repeat(REPLY_TEXT_LIMIT - 1) + emoji + 'b', 'a'.repeat(REPLY_TEXT_LIMIT - 1) + '…'],
    ];
    for (const [text, kept] of cases) expect(boundedReplyText(text)).toBe(kept);

    const store = createWorkspaceStore(defaultWorkspaceState());
    const thread = addThread(store, newThread('chat'));
    const reply = beginAgentTurn(store, thread.id);
    for (const piece of ['a'.repeat(REPLY_TEXT_LIMIT - 2) + emoji.slice(0, 1), emoji.slice(1) + 'bc', 'more']) {
      appendAgentText(store, thread.id, reply.id, piece);
      pushThought(store, thread.id, reply.id, piece);
    }
    const full = store.getState().threads;
    appendAgentText(store, thread.id, reply.id, 'still more');
    pushThought(store, thread.id, reply.id, 'still more');
    expect(store.getState().threads).toBe(full);
    const [message] = messagesOf(full[thread.id]).filter((m) => m.id === reply.id);
    expect(message.text).toBe('a'.repeat(REPLY_TEXT_LIMIT - 2) + emoji + '…');
    expect(message.thinking).toBe(message.text);
  });
});
