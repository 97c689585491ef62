// A durable conversation: every message, tool result and turn marker is an
// entry in the store before anything acts on it, so a conversation reopened
// after a restart picks up where it stopped: a tool call without its result is
// run again (tools are replay-safe; the hooks keep approvals from being asked
// twice), and a user message without a reply is answered.
import type { AgentStore } from './store';
import type { AssistantMessage, Message, ModelAdapter, PromptImage, ToolCall, ToolSpec } from './messages';

export interface ToolDefinition extends ToolSpec {
  /** Returns the result text; throws the error text of a failed call. */
  run(args: Record<string, unknown>, call: ToolCall): Promise<string>;
}

export interface ConversationHooks {
  /** A text blocks the call and becomes its error result. */
  beforeToolCall?(call: ToolCall): Promise<string | undefined>;
  /** Messages to add (and keep) before the next model request. */
  beforeModelRequest?(): Promise<Message[] | undefined>;
}

export type ViewEvent =
  | { type: 'messageStart' }
  | { type: 'text'; delta: string }
  | { type: 'thinking'; delta: string }
  | { type: 'messageEnd'; message: AssistantMessage }
  | { type: 'toolStart'; call: ToolCall; args: Record<string, unknown> }
  | { type: 'toolEnd'; call: ToolCall; isError: boolean };

export interface SubmissionResult {
  status: 'done' | 'aborted' | 'failed';
  reason?: string;
  detail?: unknown;
}

export interface SubmitInput {
  text: string;
  images?: PromptImage[];
  requestId: string;
  entry?: { kind: string; data: Record<string, unknown> };
}

interface Queued {
  input: SubmitInput;
  submissionId: Promise<number>;
  resolve: (result: SubmissionResult) => void;
}

export const NOT_CONFIGURED = 'The conversation has no model configured.';

const errorText = (error: unknown): string =>
  typeof error === 'string' ? error : error instanceof Error ? error.message : JSON.stringify(error);

export function parseToolArguments(text: string): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(text || '{}');
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

export class Conversation {
  model: ModelAdapter | null = null;
  instructions = '';
  tools: ToolDefinition[] = [];
  hooks: ConversationHooks = {};
  #listeners = new Set<(event: ViewEvent) => void>();
  #inbox: Queued[] = [];
  #pumping: Promise<void> | null = null;
  #controller: AbortController | null = null;

  constructor(
    readonly store: AgentStore,
    readonly id: number,
  ) {}

  configure(config: { model?: ModelAdapter; instructions?: string; tools?: ToolDefinition[] }): void {
    if (config.model) this.model = config.model;
    if (config.instructions !== undefined) this.instructions = config.instructions;
    if (config.tools) this.tools = config.tools;
  }

  /** A live view: message and tool events until the returned function is called. */
  view(listener: (event: ViewEvent) => void): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  #emit(event: ViewEvent): void {
    for (const listener of [...this.#listeners]) listener(event);
  }

  async messages(): Promise<Message[]> {
    const entries = await this.store.entries(this.id);
    return entries.flatMap((entry) => (entry.record.type === 'message' ? [entry.record.message as Message] : []));
  }

  /** The kinds and data of the turn markers, oldest first. */
  async turnEntries(kind: string): Promise<Record<string, unknown>[]> {
    const entries = await this.store.entries(this.id);
    return entries.flatMap((entry) =>
      entry.record.type === 'turn' && entry.record.kind === kind ? [entry.record.data as Record<string, unknown>] : [],
    );
  }

  async latestAssistantText(): Promise<string> {
    const messages = await this.messages();
    for (let i = messages.length - 1; i >= 0; i -= 1) {
      const message = messages[i];
      if (message.role === 'assistant') return message.text;
    }
    return '';
  }

  memo(key: string): Promise<unknown> {
    return this.store.memo(this.id, key);
  }

  setMemo(key: string, value: unknown): Promise<void> {
    return this.store.setMemo(this.id, key, value);
  }

  get busy(): boolean {
    return this.#pumping !== null;
  }

  /**
   * Queues input; while a reply is under way it joins that reply before its
   * next model request (a steer). Resolves when the reply it joined ends.
   */
  submit(input: SubmitInput): Promise<SubmissionResult> {
    return new Promise((resolve) => {
      const submissionId = this.store.createSubmission(this.id, input.requestId, { text: input.text });
      submissionId.catch(() => undefined);
      this.#inbox.push({ input, submissionId, resolve });
      if (!this.#pumping) {
        this.#pumping = this.#pump().finally(() => {
          this.#pumping = null;
          // Input that came in as the reply ended starts the next one.
          if (this.#inbox.length > 0) this.#pumping = this.#pump().finally(() => (this.#pumping = null));
        });
      }
    });
  }

  /** Resolves once no reply is under way. */
  async idle(): Promise<void> {
    while (this.#pumping) await this.#pumping;
  }

  abort(): void {
    this.#controller?.abort('aborted');
  }

  async #pump(): Promise<void> {
    const controller = new AbortController();
    this.#controller = controller;
    const placed: Queued[] = [];
    const settle = async (status: SubmissionResult['status'], reason?: string, detail?: unknown) => {
      // Input still waiting after a finished reply starts the next one instead.
      const all = status === 'done' ? placed : [...placed, ...this.#inbox.splice(0)];
      for (const item of all) {
        const id = await item.submissionId.catch(() => null);
        if (id !== null) {
          await this.store
            .setSubmission(id, status === 'done' ? 'done' : 'unanswered', { text: item.input.text, status, reason })
            .catch(() => undefined);
        }
        item.resolve({ status, reason, detail });
      }
    };
    try {
      await this.#loop(controller.signal, placed);
      await settle('done');
    } catch (error) {
      if (controller.signal.aborted) await settle('aborted', 'aborted');
      else await settle('failed', 'error', errorText(error));
    } finally {
      if (this.#controller === controller) this.#controller = null;
    }
  }

  async #place(item: Queued): Promise<void> {
    if (item.input.entry) {
      await this.store.appendEntry(this.id, { type: 'turn', kind: item.input.entry.kind, data: item.input.entry.data });
    }
    const message: Message = { role: 'user', text: item.input.text };
    if (item.input.images?.length) message.images = item.input.images;
    await this.store.appendEntry(this.id, { type: 'message', message });
    const id = await item.submissionId;
    await this.store.setSubmission(id, 'placed', { text: item.input.text });
  }

  async #loop(signal: AbortSignal, placed: Queued[]): Promise<void> {
    for (;;) {
      if (signal.aborted) throw signal.reason;
      // A tool call left without its result (the app quit while it ran) is
      // answered before anything new joins, so every call keeps its result
      // right after it, as the providers require.
      const unanswered = this.#unanswered(await this.messages());
      if (unanswered.length > 0) {
        for (const call of unanswered) await this.#runTool(call, signal);
        continue;
      }
      while (this.#inbox.length > 0) {
        const item = this.#inbox.shift() as Queued;
        placed.push(item);
        await this.#place(item);
      }
      const messages = await this.messages();
      const last = messages[messages.length - 1];
      if (!last) return;
      if (last.role === 'assistant' && last.toolCalls.length === 0) return;
      if (last.role === 'assistant') continue;
      if (!this.model) throw new Error(NOT_CONFIGURED);
      const extra = (await this.hooks.beforeModelRequest?.()) ?? [];
      for (const message of extra) await this.store.appendEntry(this.id, { type: 'message', message });
      this.#emit({ type: 'messageStart' });
      const reply = await this.model.complete({
        instructions: this.instructions,
        messages: [...messages, ...extra],
        tools: this.tools.map(({ name, description, parameters }) => ({ name, description, parameters })),
        signal,
        onEvent: (event) => this.#emit(event.type === 'text' ? event : { type: 'thinking', delta: event.delta }),
      });
      if (signal.aborted) throw signal.reason;
      await this.store.appendEntry(this.id, { type: 'message', message: reply });
      this.#emit({ type: 'messageEnd', message: reply });
    }
  }

  // The tool calls of the last assistant message that have no result yet.
  #unanswered(messages: Message[]): ToolCall[] {
    let index = messages.length - 1;
    const answered = new Set<string>();
    while (index >= 0 && messages[index].role === 'tool') {
      answered.add((messages[index] as Extract<Message, { role: 'tool' }>).callId);
      index -= 1;
    }
    const assistant = messages[index];
    if (!assistant || assistant.role !== 'assistant') return [];
    return assistant.toolCalls.filter((call) => !answered.has(call.id));
  }

  async #runTool(call: ToolCall, signal: AbortSignal): Promise<void> {
    const args = parseToolArguments(call.arguments);
    this.#emit({ type: 'toolStart', call, args });
    let text: string;
    let isError = false;
    const blocked = await this.hooks.beforeToolCall?.(call);
    if (blocked !== undefined) {
      text = blocked;
      isError = true;
    } else {
      const tool = this.tools.find((candidate) => candidate.name === call.name);
      try {
        if (!tool) throw new Error(`Unknown tool ${call.name}`);
        text = await tool.run(args, call);
      } catch (error) {
        text = errorText(error);
        isError = true;
      }
    }
    if (signal.aborted) throw signal.reason;
    await this.store.appendEntry(this.id, {
      type: 'message',
      message: { role: 'tool', callId: call.id, name: call.name, text, isError },
    });
    this.#emit({ type: 'toolEnd', call, isError });
  }
}
