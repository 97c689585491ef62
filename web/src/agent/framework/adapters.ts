// Model adapters over the official client libraries. Each is handed the fetch
// that routes through the core and the placeholder key, and turns the
// conversation into its provider's request and the streamed reply back into
// one assistant message.
import Anthropic from '@anthropic-ai/sdk';
import OpenAI from 'openai';
import type { FetchLike } from '../modelTransport';
import type { AssistantMessage, Message, ModelAdapter, ModelRequest, ToolCall } from './messages';

export const KEY_PLACEHOLDER = 'keychain-managed';
export const MAX_OUTPUT_TOKENS = 8192;

export interface AdapterOptions {
  baseUrl: string;
  model: string;
  contextWindow: number;
  fetch: FetchLike;
}

// Retries would send a model request twice behind the loop's back; a failed
// request fails the turn, and the durable task decides what happens next.
const CLIENT_DEFAULTS = { apiKey: KEY_PLACEHOLDER, maxRetries: 0, dangerouslyAllowBrowser: true } as const;

const dataUrl = (image: { mimeType: string; data: string }) => `data:${image.mimeType};base64,${image.data}`;

function systemText(request: ModelRequest): string {
  return [request.instructions, ...request.messages.flatMap((m) => (m.role === 'system' ? [m.text] : []))]
    .filter((text) => text !== '')
    .join('\n\n');
}

// Chat Completions ---------------------------------------------------------------

// OpenAI's own service refuses "max_tokens" for its reasoning models and takes
// "max_completion_tokens"; compatible services generally know only the former.
export function outputCap(baseUrl: string): { max_tokens: number } | { max_completion_tokens: number } {
  return /^https:\/\/api\.openai\.com(\/|$)/i.test(baseUrl.trim())
    ? { max_completion_tokens: MAX_OUTPUT_TOKENS }
    : { max_tokens: MAX_OUTPUT_TOKENS };
}

export function chatCompletionsAdapter(options: AdapterOptions): ModelAdapter {
  const client = new OpenAI({ ...CLIENT_DEFAULTS, baseURL: options.baseUrl, fetch: options.fetch });
  return {
    contextWindow: options.contextWindow,
    async complete(request) {
      const messages: OpenAI.Chat.ChatCompletionMessageParam[] = [{ role: 'system', content: systemText(request) }];
      for (const message of request.messages) {
        if (message.role === 'user') {
          messages.push({
            role: 'user',
            content: message.images?.length
              ? [
                  { type: 'text', text: message.text },
                  ...message.images.map((image) => ({
                    type: 'image_url' as const,
                    image_url: { url: dataUrl(image) },
                  })),
                ]
              : message.text,
          });
        } else if (message.role === 'assistant') {
          messages.push({
            role: 'assistant',
            content: message.text,
            ...(message.toolCalls.length
              ? {
                  tool_calls: message.toolCalls.map((call) => ({
                    id: call.id,
                    type: 'function' as const,
                    function: { name: call.name, arguments: call.arguments },
                  })),
                }
              : {}),
          });
        } else if (message.role === 'tool') {
          messages.push({ role: 'tool', tool_call_id: message.callId, content: message.text });
        }
      }
      const stream = await client.chat.completions.create(
        {
          model: options.model,
          messages,
          stream: true,
          stream_options: { include_usage: true },
          ...outputCap(options.baseUrl),
          ...(request.tools.length
            ? {
                tools: request.tools.map((tool) => ({
                  type: 'function' as const,
                  function: { name: tool.name, description: tool.description, parameters: tool.parameters },
                })),
              }
            : {}),
        },
        { signal: request.signal },
      );
      const reply: AssistantMessage = { role: 'assistant', text: '', toolCalls: [] };
      const calls = new Map<number, ToolCall>();
      for await (const chunk of stream) {
        if (chunk.usage) reply.usage = { input: chunk.usage.prompt_tokens, output: chunk.usage.completion_tokens };
        const delta = chunk.choices[0]?.delta;
        if (!delta) continue;
        if (delta.content) {
          reply.text += delta.content;
          request.onEvent({ type: 'text', delta: delta.content });
        }
        for (const part of delta.tool_calls ?? []) {
          const call = calls.get(part.index) ?? { id: '', name: '', arguments: '' };
          call.id ||= part.id ?? '';
          call.name += part.function?.name ?? '';
          call.arguments += part.function?.arguments ?? '';
          calls.set(part.index, call);
        }
      }
      reply.toolCalls = [...calls.entries()].sort(([a], [b]) => a - b).map(([, call]) => call);
      return reply;
    },
  };
}

// Responses (the hosted account) ---------------------------------------------------------

export function responsesAdapter(options: AdapterOptions): ModelAdapter {
  const client = new OpenAI({ ...CLIENT_DEFAULTS, baseURL: options.baseUrl, fetch: options.fetch });
  return {
    contextWindow: options.contextWindow,
    async complete(request) {
      const input: OpenAI.Responses.ResponseInputItem[] = [];
      for (const message of request.messages) {
        if (message.role === 'user') {
          input.push({
            role: 'user',
            content: [
              { type: 'input_text', text: message.text },
              ...(message.images ?? []).map((image) => ({
                type: 'input_image' as const,
                image_url: dataUrl(image),
                detail: 'auto' as const,
              })),
            ],
          });
        } else if (message.role === 'assistant') {
          if (message.text) input.push({ role: 'assistant', content: message.text });
          for (const call of message.toolCalls) {
            input.push({ type: 'function_call', call_id: call.id, name: call.name, arguments: call.arguments });
          }
        } else if (message.role === 'tool') {
          input.push({ type: 'function_call_output', call_id: message.callId, output: message.text });
        }
      }
      const stream = await client.responses.create(
        {
          model: options.model,
          instructions: systemText(request),
          input,
          stream: true,
          store: false,
          tools: request.tools.map((tool) => ({
            type: 'function' as const,
            name: tool.name,
            description: tool.description,
            parameters: tool.parameters,
            strict: false,
          })),
        },
        { signal: request.signal },
      );
      const reply: AssistantMessage = { role: 'assistant', text: '', toolCalls: [] };
      for await (const event of stream) {
        if (event.type === 'response.output_text.delta') {
          reply.text += event.delta;
          request.onEvent({ type: 'text', delta: event.delta });
        } else if (event.type === 'response.reasoning_summary_text.delta') {
          request.onEvent({ type: 'thinking', delta: event.delta });
        } else if (event.type === 'response.completed') {
          const response = event.response;
          if (response.usage)
            reply.usage = { input: response.usage.input_tokens, output: response.usage.output_tokens };
          for (const item of response.output) {
            if (item.type === 'function_call') {
              reply.toolCalls.push({ id: item.call_id, name: item.name, arguments: item.arguments });
            }
          }
        } else if (event.type === 'response.failed' || event.type === 'error') {
          throw new Error('AI_INCOMPLETE_REPLY');
        }
      }
      return reply;
    },
  };
}

// Anthropic Messages ---------------------------------------------------------------------

export function anthropicAdapter(options: AdapterOptions): ModelAdapter {
  const client = new Anthropic({ ...CLIENT_DEFAULTS, baseURL: options.baseUrl, fetch: options.fetch });
  return {
    contextWindow: options.contextWindow,
    async complete(request) {
      const messages: Anthropic.MessageParam[] = [];
      const push = (role: 'user' | 'assistant', block: Anthropic.ContentBlockParam) => {
        const last = messages[messages.length - 1];
        if (last && last.role === role && Array.isArray(last.content)) last.content.push(block);
        else messages.push({ role, content: [block] });
      };
      for (const message of request.messages) {
        if (message.role === 'user') {
          for (const image of message.images ?? []) {
            push('user', {
              type: 'image',
              source: { type: 'base64', media_type: image.mimeType as 'image/png', data: image.data },
            });
          }
          push('user', { type: 'text', text: message.text });
        } else if (message.role === 'assistant') {
          if (message.text) push('assistant', { type: 'text', text: message.text });
          for (const call of message.toolCalls) {
            push('assistant', {
              type: 'tool_use',
              id: call.id,
              name: call.name,
              input: parseArguments(call.arguments),
            });
          }
        } else if (message.role === 'tool') {
          push('user', {
            type: 'tool_result',
            tool_use_id: message.callId,
            content: message.text,
            is_error: message.isError,
          });
        }
      }
      const stream = await client.messages.create(
        {
          model: options.model,
          max_tokens: MAX_OUTPUT_TOKENS,
          system: systemText(request),
          messages,
          stream: true,
          tools: request.tools.map((tool) => ({
            name: tool.name,
            description: tool.description,
            input_schema: tool.parameters as Anthropic.Tool.InputSchema,
          })),
        },
        { signal: request.signal },
      );
      const reply: AssistantMessage = { role: 'assistant', text: '', toolCalls: [] };
      const blocks = new Map<number, ToolCall>();
      let input = 0;
      let output = 0;
      for await (const event of stream) {
        if (event.type === 'message_start') input = event.message.usage.input_tokens;
        else if (event.type === 'message_delta') output = event.usage.output_tokens;
        else if (event.type === 'content_block_start' && event.content_block.type === 'tool_use') {
          blocks.set(event.index, { id: event.content_block.id, name: event.content_block.name, arguments: '' });
        } else if (event.type === 'content_block_delta') {
          if (event.delta.type === 'text_delta') {
            reply.text += event.delta.text;
            request.onEvent({ type: 'text', delta: event.delta.text });
          } else if (event.delta.type === 'thinking_delta') {
            request.onEvent({ type: 'thinking', delta: event.delta.thinking });
          } else if (event.delta.type === 'input_json_delta') {
            const call = blocks.get(event.index);
            if (call) call.arguments += event.delta.partial_json;
          }
        }
      }
      reply.toolCalls = [...blocks.entries()]
        .sort(([a], [b]) => a - b)
        .map(([, call]) => ({ ...call, arguments: call.arguments || '{}' }));
      reply.usage = { input, output };
      return reply;
    },
  };
}

function parseArguments(text: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

export type { Message };
