// The conversation's own message form, which every model adapter translates
// to and from its provider's wire format.

export interface PromptImage {
  mimeType: string;
  /** Base64 without a data: prefix. */
  data: string;
}

export interface ToolCall {
  id: string;
  name: string;
  /** The arguments as the model wrote them (a JSON text). */
  arguments: string;
}

export interface Usage {
  input: number;
  output: number;
}

export type Message =
  | { role: 'system'; text: string }
  | { role: 'user'; text: string; images?: PromptImage[] }
  | { role: 'assistant'; text: string; thinking?: string; toolCalls: ToolCall[]; usage?: Usage }
  | { role: 'tool'; callId: string; name: string; text: string; isError: boolean };

export type AssistantMessage = Extract<Message, { role: 'assistant' }>;

export interface ToolSpec {
  name: string;
  description: string;
  parameters: Record<string, unknown>;
}

export type StreamEvent = { type: 'text'; delta: string } | { type: 'thinking'; delta: string };

export interface ModelRequest {
  instructions: string;
  messages: Message[];
  tools: ToolSpec[];
  signal: AbortSignal;
  onEvent(event: StreamEvent): void;
}

/** One provider interface: sends the conversation, streams the reply, returns it whole. */
export interface ModelAdapter {
  readonly contextWindow: number;
  complete(request: ModelRequest): Promise<AssistantMessage>;
}

/** A JSON schema object the providers accept as tool parameters. */
export function normaliseSchema(schema: unknown): Record<string, unknown> {
  if (typeof schema !== 'object' || schema === null || Array.isArray(schema)) {
    return { type: 'object', properties: {} };
  }
  const object = schema as Record<string, unknown>;
  return object.type === 'object' ? { properties: {}, ...object } : { type: 'object', properties: {} };
}
