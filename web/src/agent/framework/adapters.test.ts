// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { CommandCall } from '../durableSql';
import { createDurableModelFetch, type EventChannel } from '../modelTransport';
import { anthropicAdapter, outputCap, responsesAdapter } from './adapters';
import type { Message, StreamEvent } from './messages';

// A core that answers every model request with one prepared event stream.
function streamingCore(stream: string) {
  const requests: Record<string, unknown>[] = [];
  const call: CommandCall = async (cmd, args) => {
    if (cmd !== 'durable_model_request') return null;
    requests.push(args);
    const channel = args.onEvent as EventChannel;
    channel.onmessage({ type: 'head', status: 200, headers: { 'content-type': 'text/event-stream' } });
    channel.onmessage({ type: 'chunk', data: stream });
    channel.onmessage({ type: 'end' });
    return null;
  };
  const fetch = createDurableModelFetch({
    call,
    openChannel: (onMessage) => ({ onmessage: onMessage, close: () => undefined }),
  });
  return { requests, fetch };
}

const conversation: Message[] = [
  { role: 'user', text: '明天两点写周报' },
  { role: 'assistant', text: '', toolCalls: [{ id: 'c0', name: 'read_schedule', arguments: '{}' }] },
  { role: 'tool', callId: 'c0', name: 'read_schedule', text: '{"items":[]}', isError: false },
];
const tools = [{ name: 'propose_blocks', description: 'd', parameters: { type: 'object', properties: {} } }];

async function complete(adapter: ReturnType<typeof responsesAdapter>) {
  const events: StreamEvent[] = [];
  const reply = await adapter.complete({
    instructions: 'Today is 2026-12-17.',
    messages: [{ role: 'system', text: 'Restored.' }, ...conversation],
    tools,
    signal: new AbortController().signal,
    onEvent: (event) => events.push(event),
  });
  return { reply, events };
}

describe('model adapters', () => {
  it('Responses: sends the conversation as input items and reads text, tool calls and usage', async () => {
    const data = [
      {
        type: 'response.output_text.delta',
        delta: '好',
        item_id: 'i',
        output_index: 0,
        content_index: 0,
        sequence_number: 1,
      },
      {
        type: 'response.completed',
        sequence_number: 2,
        response: {
          id: 'r',
          object: 'response',
          status: 'completed',
          output: [
            {
              type: 'message',
              id: 'i',
              role: 'assistant',
              status: 'completed',
              content: [{ type: 'output_text', text: '好', annotations: [] }],
            },
            {
              type: 'function_call',
              id: 'f',
              call_id: 'c1',
              name: 'propose_blocks',
              arguments: '{"blocks":[]}',
              status: 'completed',
            },
          ],
          usage: { input_tokens: 7, output_tokens: 3, total_tokens: 10 },
        },
      },
    ];
    const core = streamingCore(
      data.map((event) => `event: ${event.type}\ndata: ${JSON.stringify(event)}\n\n`).join(''),
    );
    const { reply, events } = await complete(
      responsesAdapter({
        baseUrl: 'https://api.openai.com/v1',
        model: 'gpt-5',
        contextWindow: 200000,
        fetch: core.fetch,
      }),
    );
    expect(reply).toEqual({
      role: 'assistant',
      text: '好',
      toolCalls: [{ id: 'c1', name: 'propose_blocks', arguments: '{"blocks":[]}' }],
      usage: { input: 7, output: 3 },
    });
    expect(events).toEqual([{ type: 'text', delta: '好' }]);
    expect(core.requests[0].url).toBe('https://api.openai.com/v1/responses');
    const body = JSON.parse(core.requests[0].body as string) as Record<string, unknown>;
    expect(body.instructions).toBe('Today is 2026-12-17.\n\nRestored.');
    expect(body.input).toEqual([
      { role: 'user', content: [{ type: 'input_text', text: '明天两点写周报' }] },
      { type: 'function_call', call_id: 'c0', name: 'read_schedule', arguments: '{}' },
      { type: 'function_call_output', call_id: 'c0', output: '{"items":[]}' },
    ]);
    expect(body.stream).toBe(true);
  });

  it('Messages: pairs tool use with its result and reads streamed text and tool input', async () => {
    const events = [
      [
        'message_start',
        {
          type: 'message_start',
          message: {
            id: 'm',
            type: 'message',
            role: 'assistant',
            model: 'c',
            content: [],
            stop_reason: null,
            stop_sequence: null,
            usage: { input_tokens: 11, output_tokens: 0 },
          },
        },
      ],
      ['content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } }],
      ['content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: '安排' } }],
      ['content_block_stop', { type: 'content_block_stop', index: 0 }],
      [
        'content_block_start',
        {
          type: 'content_block_start',
          index: 1,
          content_block: { type: 'tool_use', id: 'tu1', name: 'propose_blocks', input: {} },
        },
      ],
      [
        'content_block_delta',
        { type: 'content_block_delta', index: 1, delta: { type: 'input_json_delta', partial_json: '{"blocks"' } },
      ],
      [
        'content_block_delta',
        { type: 'content_block_delta', index: 1, delta: { type: 'input_json_delta', partial_json: ':[]}' } },
      ],
      ['content_block_stop', { type: 'content_block_stop', index: 1 }],
      [
        'message_delta',
        { type: 'message_delta', delta: { stop_reason: 'tool_use', stop_sequence: null }, usage: { output_tokens: 4 } },
      ],
      ['message_stop', { type: 'message_stop' }],
    ] as const;
    const core = streamingCore(
      events.map(([name, event]) => `event: ${name}\ndata: ${JSON.stringify(event)}\n\n`).join(''),
    );
    const { reply } = await complete(
      anthropicAdapter({
        baseUrl: 'https://api.anthropic.com',
        model: 'claude',
        contextWindow: 200000,
        fetch: core.fetch,
      }),
    );
    expect(reply).toEqual({
      role: 'assistant',
      text: '安排',
      toolCalls: [{ id: 'tu1', name: 'propose_blocks', arguments: '{"blocks":[]}' }],
      usage: { input: 11, output: 4 },
    });
    expect(core.requests[0].url).toBe('https://api.anthropic.com/v1/messages');
    const body = JSON.parse(core.requests[0].body as string) as Record<string, unknown>;
    expect(body.system).toBe('Today is 2026-12-17.\n\nRestored.');
    expect(body.messages).toEqual([
      { role: 'user', content: [{ type: 'text', text: '明天两点写周报' }] },
      { role: 'assistant', content: [{ type: 'tool_use', id: 'c0', name: 'read_schedule', input: {} }] },
      { role: 'user', content: [{ type: 'tool_result', tool_use_id: 'c0', content: '{"items":[]}', is_error: false }] },
    ]);
    expect(JSON.stringify(core.requests[0])).not.toContain('keychain-managed');
  });

  it('caps Chat Completions output with the field the service knows', () => {
    expect(outputCap('https://api.openai.com/v1')).toEqual({ max_completion_tokens: 8192 });
    expect(outputCap('https://api.deepseek.com/v1')).toEqual({ max_tokens: 8192 });
    expect(outputCap('https://api.openai.com.example.net/v1')).toEqual({ max_tokens: 8192 });
  });
});
