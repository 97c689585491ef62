// Our agent loop: durable tasks and conversations kept in the durable store.
// No published package keeps its records in tables of our choosing behind a
// command bridge, so the loop is our own and only the provider client
// libraries come from outside.
import type { DurableSqlDatabase } from '../durableSql';
import { Conversation } from './conversation';
import { TaskHarness } from './harness';
import { AgentStore } from './store';

export { Conversation, parseToolArguments } from './conversation';
export type { ConversationHooks, SubmissionResult, SubmitInput, ToolDefinition, ViewEvent } from './conversation';
export { TaskHarness } from './harness';
export type { PhaseResult, TaskContext, TaskDefinition } from './harness';
export { AgentStore } from './store';
export type { TaskOutcome, TaskRecord } from './store';
export * from './messages';
export { anthropicAdapter, chatCompletionsAdapter, responsesAdapter, KEY_PLACEHOLDER } from './adapters';

/** The store, its tasks and the open conversations, shared by the runtimes. */
export class AgentHarness {
  readonly store: AgentStore;
  readonly tasks: TaskHarness;
  readonly #conversations = new Map<number, Conversation>();

  constructor(db: DurableSqlDatabase) {
    this.store = new AgentStore(db);
    this.tasks = new TaskHarness(this.store);
  }

  async createConversation(record: Record<string, unknown> = {}): Promise<Conversation> {
    const id = await this.store.createConversation(record);
    return this.conversation(id);
  }

  /** The one live object of a stored conversation. */
  conversation(id: number): Conversation {
    let conversation = this.#conversations.get(id);
    if (!conversation) {
      conversation = new Conversation(this.store, id);
      this.#conversations.set(id, conversation);
    }
    return conversation;
  }

  forget(id: number): void {
    this.#conversations.delete(id);
  }

  close(): void {
    this.tasks.close();
    for (const conversation of this.#conversations.values()) conversation.abort();
    this.#conversations.clear();
    this.store.db.close();
  }
}
