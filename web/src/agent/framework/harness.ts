// Durable tasks: a task is a named, versioned piece of work whose checkpoint
// lives in the store. Its phase code commits checkpoint changes atomically;
// after a restart a resumed task re-enters the phase its checkpoint names.
import type { AgentStore, TaskOutcome, TaskRecord } from './store';

export type PhaseResult = { next: string } | { complete: unknown };

export interface TaskContext<I, C> {
  taskId: number;
  conversationId: number | null;
  input: I;
  /** The committed checkpoint; `commit` replaces it. */
  checkpoint: C;
  commit(change: Partial<C>): Promise<void>;
  signal: AbortSignal;
}

export interface TaskDefinition<I, C extends { phase: string }> {
  name: string;
  version: number;
  initial(input: I): C;
  phases: Record<string, (context: TaskContext<I, C>) => Promise<PhaseResult>>;
  /** Runs when the task is aborted, before its outcome is written. */
  onAbort?(context: TaskContext<I, C>, reason: string): Promise<void>;
}

interface Live {
  controller: AbortController;
  context: TaskContext<unknown, { phase: string }>;
  done: Promise<TaskOutcome>;
}

const errorText = (error: unknown): string =>
  typeof error === 'string' ? error : error instanceof Error ? error.message : JSON.stringify(error);

export class TaskHarness {
  readonly #definitions = new Map<string, TaskDefinition<unknown, { phase: string }>>();
  readonly #live = new Map<number, Live>();
  readonly #waiters = new Map<number, ((outcome: TaskOutcome) => void)[]>();
  /** Tasks this process created or resumed: the rest are another run's leftovers. */
  readonly started = new Set<number>();
  closed = false;

  constructor(readonly store: AgentStore) {}

  define<I, C extends { phase: string }>(definition: TaskDefinition<I, C>): void {
    this.#definitions.set(definition.name, definition as unknown as TaskDefinition<unknown, { phase: string }>);
  }

  async create<I>(
    kind: string,
    input: I,
    options: { conversation?: Record<string, unknown>; background?: boolean } = {},
  ): Promise<{ taskId: number; conversationId: number | null }> {
    const definition = this.#definition(kind);
    const created = await this.store.createTask(kind, definition.version, input, definition.initial(input), options);
    this.started.add(created.taskId);
    return created;
  }

  /** Runs a stored, unfinished task from the phase its checkpoint names. */
  async resume(taskId: number): Promise<void> {
    if (this.#live.has(taskId)) return;
    const record = await this.store.task<unknown, { phase: string }>(taskId);
    if (!record || record.status === 'terminal') return;
    this.started.add(taskId);
    const definition = this.#definition(record.kind);
    const controller = new AbortController();
    const context: TaskContext<unknown, { phase: string }> = {
      taskId,
      conversationId: record.conversationId,
      input: record.input,
      checkpoint: record.checkpoint,
      signal: controller.signal,
      commit: async (change) => {
        const next = { ...context.checkpoint, ...change };
        await this.store.updateTask(taskId, { checkpoint: next });
        context.checkpoint = next;
      },
    };
    const done = this.#drive(record, definition, context);
    this.#live.set(taskId, { controller, context, done });
  }

  async #drive(
    record: TaskRecord<unknown, { phase: string }>,
    definition: TaskDefinition<unknown, { phase: string }>,
    context: TaskContext<unknown, { phase: string }>,
  ): Promise<TaskOutcome> {
    await this.store.updateTask(record.id, { status: 'running' });
    let outcome: TaskOutcome;
    try {
      for (;;) {
        const phase = definition.phases[context.checkpoint.phase];
        if (!phase) throw new Error(`${definition.name}: no phase "${context.checkpoint.phase}"`);
        const result = await phase(context);
        if (context.signal.aborted) throw context.signal.reason;
        if ('complete' in result) {
          outcome = { kind: 'completed', result: result.complete };
          break;
        }
        await context.commit({ phase: result.next });
      }
    } catch (error) {
      outcome = context.signal.aborted
        ? { kind: 'aborted', reason: errorText(context.signal.reason) }
        : { kind: 'failed', message: errorText(error) };
    }
    if (!context.signal.aborted) await this.store.updateTask(record.id, { status: 'terminal', outcome });
    this.#live.delete(record.id);
    const final = (await this.store.task(record.id))?.outcome ?? outcome;
    this.#settle(record.id, final);
    return final;
  }

  #settle(taskId: number, outcome: TaskOutcome): void {
    for (const resolve of this.#waiters.get(taskId) ?? []) resolve(outcome);
    this.#waiters.delete(taskId);
  }

  /** Resolves with the task's terminal outcome. */
  async wait(taskId: number): Promise<TaskOutcome> {
    const record = await this.store.task(taskId);
    if (!record) throw new Error(`Unknown task ${taskId}`);
    if (record.status === 'terminal' && record.outcome) return record.outcome;
    return new Promise((resolve) => {
      const list = this.#waiters.get(taskId) ?? [];
      list.push(resolve);
      this.#waiters.set(taskId, list);
    });
  }

  /** Aborts a live or stored task and writes its "aborted" outcome. */
  async abort(taskId: number, reason: string): Promise<void> {
    const record = await this.store.task<unknown, { phase: string }>(taskId);
    if (!record || record.status === 'terminal') return;
    await this.store.updateTask(taskId, { abortRequested: true });
    const definition = this.#definition(record.kind);
    const live = this.#live.get(taskId);
    const context =
      live?.context ??
      ({
        taskId,
        conversationId: record.conversationId,
        input: record.input,
        checkpoint: record.checkpoint,
        signal: AbortSignal.abort(reason),
        commit: async () => undefined,
      } satisfies TaskContext<unknown, { phase: string }>);
    live?.controller.abort(reason);
    try {
      await definition.onAbort?.(context, reason);
    } finally {
      const outcome: TaskOutcome = { kind: 'aborted', reason };
      await this.store.updateTask(taskId, { status: 'terminal', outcome, checkpoint: context.checkpoint });
      // Waiters learn the outcome now, not when a phase that ignores its
      // signal gets round to ending.
      this.#settle(taskId, outcome);
    }
  }

  /** Every stored task of a kind. */
  tasks<I, C>(kind: string): Promise<TaskRecord<I, C>[]> {
    return this.store.tasks<I, C>(kind);
  }

  isLive(taskId: number): boolean {
    return this.#live.has(taskId);
  }

  close(): void {
    this.closed = true;
    for (const live of this.#live.values()) live.controller.abort('closed');
  }

  #definition(kind: string): TaskDefinition<unknown, { phase: string }> {
    const definition = this.#definitions.get(kind);
    if (!definition) throw new Error(`No task definition "${kind}"`);
    return definition;
  }
}
