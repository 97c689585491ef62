// The core's agent commands as the in-app agent reaches them, for tests: the
// tool catalogue and sessions, proposal tools that hand back their proposal,
// and a Chat Completions model that answers through `durable_model_request`.
import type { CommandCall } from '../durableSql';
import type { EventChannel } from '../modelTransport';
import { createDurableModelFetch } from '../modelTransport';
import type { SqlStore } from './sqlStore';

export const PROPOSAL_ACCEPTED = '建议已提交，用户确认前不会写入。';

export const CATALOG = [
  {
    name: 'read_schedule',
    description: '读取日程',
    inputSchema: { type: 'object', properties: {} },
    annotations: { readOnlyHint: true },
  },
  {
    name: 'propose_blocks',
    description: '提出新的时间块',
    inputSchema: { type: 'object', properties: { blocks: { type: 'array' } } },
    annotations: {},
  },
];

export interface ModelCall {
  body: { messages: { role: string; content: unknown; tool_calls?: unknown[] }[] };
  args: Record<string, unknown>;
}

/** Decides a model reply: text, or tool calls to make. */
export interface ModelReply {
  text?: string;
  toolCalls?: { id: string; name: string; args: unknown }[];
}
export type ModelScript = (call: ModelCall) => ModelReply | Promise<ModelReply>;

export interface FakeCore {
  call: CommandCall;
  commands: { cmd: string; args: Record<string, unknown> }[];
  modelCalls: ModelCall[];
  openSessions: Set<string>;
  transport: (options: Parameters<typeof createDurableModelFetch>[0]) => ReturnType<typeof createDurableModelFetch>;
}

const sse = (events: unknown[]) =>
  events.map((event) => `data: ${JSON.stringify(event)}\n\n`).join('') + 'data: [DONE]\n\n';

function completionStream(reply: ModelReply): string {
  const chunk = (delta: unknown, finish: string | null = null, usage: unknown = null) => ({
    id: 'c',
    object: 'chat.completion.chunk',
    created: 1,
    model: 'm',
    choices: delta === null ? [] : [{ index: 0, delta, finish_reason: finish }],
    ...(usage ? { usage } : {}),
  });
  const events: unknown[] = [];
  if (reply.text) {
    // Two pieces, so the streamed deltas are seen as such.
    const middle = Math.ceil(reply.text.length / 2);
    events.push(chunk({ role: 'assistant', content: reply.text.slice(0, middle) }));
    events.push(chunk({ content: reply.text.slice(middle) }));
  }
  (reply.toolCalls ?? []).forEach((call, index) =>
    events.push(
      chunk({
        tool_calls: [
          { index, id: call.id, type: 'function', function: { name: call.name, arguments: JSON.stringify(call.args) } },
        ],
      }),
    ),
  );
  events.push(chunk({}, reply.toolCalls?.length ? 'tool_calls' : 'stop'));
  events.push(chunk(null, null, { prompt_tokens: 10, completion_tokens: 5, total_tokens: 15 }));
  return sse(events);
}

export function fakeCore(
  store: SqlStore,
  script: ModelScript,
  extra: Record<string, (args: Record<string, unknown>) => unknown> = {},
): FakeCore {
  const core: FakeCore = {
    commands: [],
    modelCalls: [],
    openSessions: new Set(),
    call: async () => null,
    transport: (options) =>
      createDurableModelFetch({
        ...options,
        call: core.call,
        openChannel: (onMessage) => ({ onmessage: onMessage, close: () => undefined }),
      }),
  };
  let sessions = 0;
  const handlers: Record<string, (args: Record<string, unknown>) => unknown> = {
    agent_byok_status: () => ({
      configured: true,
      provider: 'openai',
      baseUrl: 'https://models.example/v1',
      model: 'm',
    }),
    agent_tool_catalog: () => CATALOG,
    agent_tool_session_open: (args) => {
      const request = args.request as { message: string; resumed: boolean };
      sessions += 1;
      const handle = `h${sessions}`;
      core.openSessions.add(handle);
      return {
        handle,
        tools: ['read_schedule', 'propose_blocks'],
        prompt: `PROMPT(${request.message}, resumed=${request.resumed})`,
      };
    },
    agent_tool_session_close: (args) => {
      core.openSessions.delete(args.handle as string);
      return null;
    },
    agent_tool_call: (args) => {
      if (!core.openSessions.has(args.handle as string)) throw '这次对话已经结束';
      if (args.name === 'propose_blocks') {
        const blocks = (args.arguments as { blocks?: unknown[] }).blocks ?? [];
        return {
          result: { content: [{ text: PROPOSAL_ACCEPTED, type: 'text' }], isError: false },
          proposal: { summary: 'new blocks', blocks, updates: [], deletes: [] },
        };
      }
      return { result: { content: [{ text: '{"items":[]}', type: 'text' }], isError: false }, proposal: null };
    },
    durable_model_abort: () => null,
    durable_model_request: async (args) => {
      const call: ModelCall = { body: JSON.parse(args.body as string) as ModelCall['body'], args };
      core.modelCalls.push(call);
      const reply = await script(call);
      const channel = args.onEvent as EventChannel;
      channel.onmessage({ type: 'head', status: 200, headers: { 'content-type': 'text/event-stream' } });
      channel.onmessage({ type: 'chunk', data: completionStream(reply) });
      channel.onmessage({ type: 'end' });
      return null;
    },
    ...extra,
  };
  core.call = async (cmd, args) => {
    if (cmd !== 'durable_sql' && cmd !== 'durable_store_epoch') core.commands.push({ cmd, args });
    const handler = handlers[cmd];
    if (handler) return handler(args);
    return store.call(cmd, args);
  };
  return core;
}
