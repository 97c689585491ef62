// Command-line agent runs of the chat, each wrapped in a durable task
// ("zarp.cli-run"): the native run's proposals are taken once and in order
// into the task's checkpoint, and a run cut off by a quit is launched again
// at the next start, resuming the agent's own session.
import { listen } from '../ipc';
import type { CommandCall } from './durableSql';
import type { AgentHarness, TaskContext } from './framework';
import { InterruptedRuns } from './interruptedRuns';
import { SequenceGate } from './sequenceGate';
import {
  EXPIRED_APPROVAL,
  proposalEvent,
  proposalKey,
  type AgentEvent,
  type AgentEventListener,
  type AgentProposal,
  type AgentRuntime,
  type PermissionAnswer,
  type RecoverableRun,
  type RunOutcome,
  type StartRequest,
} from './runTypes';

export const CLI_TASK = 'zarp.cli-run';
export const CLI_TEXTS = {
  owned: 'Another running app instance still owns this CLI run.',
  unknownRun: 'Unknown durable CLI run',
  restart:
    'The app restarted while you were working on my previous request. Continue it from where you stopped without repeating finished steps or proposals.\n\nPrevious request: ',
} as const;

const BUFFERED_EVENTS = 200;

interface CliInput {
  runId: string;
  request: StartRequest;
}

interface CliCheckpoint {
  phase: 'launch' | 'running';
  attempt: number;
  receipts: AgentProposal[];
  keys: string[];
  nativeRunId?: string;
  sessionId?: string;
}

/** Where native run events come from: the window event "agent-event". */
export type AgentEventSource = (listener: (event: AgentEvent) => void) => Promise<() => void>;

export interface DurableCliRuntimeOptions {
  harness: () => Promise<AgentHarness>;
  call: CommandCall;
  events?: AgentEventSource;
}

// One attached native run: its events are handled one after another.
interface Attached {
  runId: string;
  context: TaskContext<CliInput, CliCheckpoint>;
  queue: Promise<void>;
  gate: SequenceGate<Record<string, unknown>>;
}

const defaultEvents: AgentEventSource = (listener) =>
  listen<AgentEvent>('agent-event', (event) => listener(event.payload));

export class DurableCliRuntime implements AgentRuntime {
  readonly #options: DurableCliRuntimeOptions;
  readonly #listeners = new Set<AgentEventListener>();
  readonly #runs = new Map<string, number>();
  readonly #interrupted = new InterruptedRuns();
  readonly #attached = new Map<string, Attached>(); // native run id → its durable run
  readonly #current = new Map<string, string>(); // durable run id → current native run id
  readonly #early = new Map<string, AgentEvent[]>(); // events of native runs not attached yet
  #unlisten: Promise<() => void> | null = null;
  #defined: AgentHarness | null = null;

  constructor(options: DurableCliRuntimeOptions) {
    this.#options = options;
  }

  async #harness(): Promise<AgentHarness> {
    const harness = await this.#options.harness();
    if (!this.#unlisten) {
      this.#unlisten = (this.#options.events ?? defaultEvents)((event) => this.#onNativeEvent(event));
      this.#unlisten.catch(() => (this.#unlisten = null));
    }
    await this.#unlisten;
    if (this.#defined !== harness) {
      this.#defined = harness;
      harness.tasks.define<CliInput, CliCheckpoint>({
        name: CLI_TASK,
        version: 1,
        initial: () => ({ phase: 'launch', attempt: 0, receipts: [], keys: [] }),
        phases: {
          launch: (context) => this.#launch(context),
          running: (context) => this.#found(context),
        },
        onAbort: (context) => this.#onAbort(context),
      });
    }
    return harness;
  }

  subscribe(listener: AgentEventListener): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  #emit(event: AgentEvent): void {
    for (const listener of [...this.#listeners]) {
      try {
        listener(event);
      } catch (error) {
        console.error('agent event listener failed', error);
      }
    }
  }

  async start(request: StartRequest): Promise<{ runId: string }> {
    const harness = await this.#harness();
    const pendingTask = this.#interrupted.take(request.recoverRunId);
    if (pendingTask !== undefined && request.recoverRunId) {
      this.#runs.set(request.recoverRunId, pendingTask);
      await harness.tasks.resume(pendingTask);
      return { runId: request.recoverRunId };
    }
    const runId = crypto.randomUUID();
    const { taskId } = await harness.tasks.create<CliInput>(CLI_TASK, { runId, request });
    this.#runs.set(runId, taskId);
    await harness.tasks.resume(taskId);
    return { runId };
  }

  async #launch(context: TaskContext<CliInput, CliCheckpoint>): Promise<{ complete: RunOutcome }> {
    const { runId, request } = context.input;
    const { threadId: _t, messageId: _m, recoverRunId: _r, ...native } = request;
    void [_t, _m, _r];
    const { attempt, sessionId } = context.checkpoint;
    const body: StartRequest =
      attempt > 0 && sessionId
        ? { ...native, resume: sessionId, history: [], message: CLI_TEXTS.restart + request.message }
        : native;
    const started = (await this.#options.call('agent_start', { request: body })) as { runId: string };
    const nativeRunId = started.runId;
    if (context.signal.aborted) {
      await this.#options.call('agent_stop', { runId: nativeRunId }).catch(() => undefined);
      throw context.signal.reason;
    }
    await context.commit({ phase: 'running', nativeRunId });
    const attached = this.#attach(runId, nativeRunId, context);
    let finished = false;
    try {
      const outcome = (await this.#options.call('agent_wait', { runId: nativeRunId })) as RunOutcome;
      finished = true;
      if (outcome.kind === 'done') {
        for (const proposal of outcome.proposals ?? []) this.#queueProposal(attached, proposal);
      }
      await attached.queue;
      return {
        complete: {
          ...outcome,
          sessionId: outcome.sessionId ?? context.checkpoint.sessionId ?? null,
          proposals: context.checkpoint.receipts,
        },
      };
    } finally {
      if (!finished) await this.#options.call('agent_stop', { runId: nativeRunId }).catch(() => undefined);
      this.#attached.delete(nativeRunId);
      if (this.#current.get(runId) === nativeRunId) this.#current.delete(runId);
    }
  }

  // Found in "running" after a restart: launch again unless another instance still has it.
  async #found(context: TaskContext<CliInput, CliCheckpoint>): Promise<{ next: string }> {
    const nativeRunId = context.checkpoint.nativeRunId ?? '';
    const status = await this.#options.call('agent_reap', { runId: nativeRunId });
    if (status === 'owned') throw new Error(CLI_TEXTS.owned);
    await context.commit({ attempt: context.checkpoint.attempt + 1, nativeRunId: undefined });
    return { next: 'launch' };
  }

  async #onAbort(context: TaskContext<CliInput, CliCheckpoint>): Promise<void> {
    const nativeRunId = context.checkpoint.nativeRunId;
    this.#current.delete(context.input.runId);
    if (context.checkpoint.phase !== 'running' || !nativeRunId) return;
    await this.#options.call('agent_stop', { runId: nativeRunId }).catch(() => undefined);
    await this.#options.call('agent_reap', { runId: nativeRunId }).catch(() => undefined);
  }

  #attach(runId: string, nativeRunId: string, context: TaskContext<CliInput, CliCheckpoint>): Attached {
    const attached: Attached = {
      runId,
      context,
      queue: Promise.resolve(),
      gate: new SequenceGate((proposal) => this.#queueProposal(attached, proposal)),
    };
    this.#attached.set(nativeRunId, attached);
    this.#current.set(runId, nativeRunId);
    for (const event of this.#early.get(nativeRunId) ?? []) this.#handle(attached, event);
    this.#early.delete(nativeRunId);
    return attached;
  }

  #onNativeEvent(event: AgentEvent): void {
    const attached = this.#attached.get(event.runId);
    if (attached) {
      this.#handle(attached, event);
      return;
    }
    const early = this.#early.get(event.runId) ?? [];
    early.push(event);
    if (early.length > BUFFERED_EVENTS) early.shift();
    this.#early.set(event.runId, early);
  }

  #handle(attached: Attached, event: AgentEvent): void {
    switch (event.kind) {
      case 'session':
        this.#enqueue(attached, async () => {
          await attached.context.commit({ sessionId: String(event.sessionId) });
          this.#emit({ ...event, runId: attached.runId });
        });
        return;
      case 'proposal': {
        const { kind: _k, runId: _r, ...proposal } = event;
        void [_k, _r];
        if (typeof proposal.sequence === 'number') attached.gate.push(proposal.sequence, proposal);
        else this.#queueProposal(attached, proposal);
        return;
      }
      case 'done':
      case 'error':
        return; // the wait delivers the outcome
      default:
        // Behind the proposals and session changes before it.
        this.#enqueue(attached, async () => this.#emit({ ...event, runId: attached.runId }));
    }
  }

  #enqueue(attached: Attached, work: () => Promise<void>): void {
    attached.queue = attached.queue.then(work).catch((error: unknown) => console.error('CLI run event failed', error));
  }

  // Takes a proposal unless one with the same content was taken already, numbered by the receipts.
  #queueProposal(attached: Attached, proposal: Record<string, unknown>): void {
    this.#enqueue(attached, async () => {
      const checkpoint = attached.context.checkpoint;
      const key = proposalKey(flatten(proposal));
      if (checkpoint.keys.includes(key)) return;
      const numbered: AgentProposal = { ...flatten(proposal), sequence: checkpoint.receipts.length };
      await attached.context.commit({ keys: [...checkpoint.keys, key], receipts: [...checkpoint.receipts, numbered] });
      this.#emit(proposalEvent(attached.runId, numbered));
    });
  }

  async wait(runId: string): Promise<RunOutcome> {
    const taskId = this.#runs.get(runId);
    if (taskId === undefined) throw new Error(CLI_TEXTS.unknownRun);
    const harness = await this.#harness();
    const outcome = await harness.tasks.wait(taskId);
    this.#runs.delete(runId);
    if (outcome.kind === 'completed') return outcome.result as RunOutcome;
    return {
      kind: 'error',
      message: outcome.kind === 'aborted' ? '' : outcome.message,
      reply: '',
      sessionId: null,
      proposals: [],
    };
  }

  async stop(runId: string): Promise<void> {
    const taskId = this.#runs.get(runId) ?? this.#interrupted.taskOf(runId);
    if (taskId === undefined) return;
    const harness = await this.#harness();
    await harness.tasks.abort(taskId, 'stopped');
  }

  async respond(answer: PermissionAnswer): Promise<void> {
    const nativeRunId = this.#current.get(answer.runId);
    if (!nativeRunId) throw new Error(EXPIRED_APPROVAL);
    await this.#options.call('agent_respond_permission', {
      runId: nativeRunId,
      requestId: answer.requestId,
      optionIds: answer.optionIds,
    });
  }

  async recoverable(): Promise<RecoverableRun[]> {
    const harness = await this.#harness();
    const tasks = await harness.tasks.tasks<CliInput, CliCheckpoint>(CLI_TASK);
    return this.#interrupted.review(tasks, harness.tasks.started, (input) => input.request.agentId);
  }

  async discard(runIds: readonly string[]): Promise<void> {
    const harness = await this.#harness();
    await this.#interrupted.discard(runIds, (taskId) => harness.tasks.abort(taskId, 'discarded'));
  }

  hasReviewed(): boolean {
    return this.#interrupted.settled;
  }

  close(): void {
    void this.#unlisten?.then((unlisten) => unlisten()).catch(() => undefined);
    this.#unlisten = null;
    this.#listeners.clear();
    this.#attached.clear();
  }
}

// The wait's proposals keep the workspace lists at the top level, the events
// under `workspace`: both are taken in the top-level form, so a proposal seen
// both ways is one.
function flatten(proposal: Record<string, unknown>): Record<string, unknown> {
  const { workspace, sequence: _s, ...rest } = proposal;
  void _s;
  const lists = typeof workspace === 'object' && workspace !== null ? (workspace as Record<string, unknown>) : {};
  const flat: Record<string, unknown> = {
    summary: rest.summary ?? '',
    blocks: rest.blocks ?? [],
    updates: rest.updates ?? [],
    deletes: rest.deletes ?? [],
  };
  const recurring = rest.recurringDeletes;
  if (Array.isArray(recurring) && recurring.length > 0) flat.recurringDeletes = recurring;
  for (const list of ['tasks', 'taskUpdates', 'projects', 'projectUpdates', 'notes', 'noteUpdates']) {
    const value = rest[list] ?? lists[list];
    if (Array.isArray(value) && value.length > 0) flat[list] = value;
  }
  return flat;
}
