// The chat's one way to run agents: routes each run to the in-app agent's
// runtime or to the command-line runs' runtime, keeps starts and recovery in
// one line, and starts afresh after an account change (a reset), so that no
// work of the earlier account lands in the new one.
import { invoke, isCommandNotFound } from '../ipc';
import { createCoreToolHost } from './coreToolHost';
import type { DurableAgentRuntime, ProviderStatus } from './durableAgentRuntime';
import { DurableCliRuntime, type AgentEventSource } from './durableCliRuntime';
import { DurableSqlDatabase, type CommandCall } from './durableSql';
import type { AgentHarness } from './framework';
import type { FetchLike, ModelTransportOptions } from './modelTransport';
import {
  EXPIRED_APPROVAL,
  HOSTED_BASE_URL,
  IN_APP_AGENT_ID,
  type AgentEventListener,
  type AgentRuntime,
  type PermissionAnswer,
  type RecoverableRun,
  type RunOutcome,
  type StartRequest,
} from './runTypes';

export const SERVICE_TEXTS = {
  staleAccount: 'CLOUD_STALE_ACCOUNT',
  notResumable: 'This interrupted run can no longer be resumed.',
  unknownRun: 'Unknown agent run',
  steeringUnavailable: 'AGENT_STEERING_UNAVAILABLE',
} as const;

// The durable store's refusal of a statement meant for an earlier owner's store.
const STORE_MOVED = 'DURABLE_ACCOUNT_CHANGED';

const failureText = (error: unknown) =>
  typeof error === 'string' ? error : error instanceof Error ? error.message : '';

export interface AgentServiceOptions {
  call?: CommandCall;
  events?: AgentEventSource;
  transport?: (options: ModelTransportOptions) => FetchLike;
}

interface Runtimes {
  harness: AgentHarness;
  agent: DurableAgentRuntime;
  cli: DurableCliRuntime;
  unsubscribe: (() => void)[];
}

export class AgentService {
  readonly #call: CommandCall;
  readonly #options: AgentServiceOptions;
  readonly #listeners = new Set<AgentEventListener>();
  readonly #runs = new Map<string, AgentRuntime>();
  #building: Promise<Runtimes> | null = null;
  #epoch = 0;
  #line: Promise<unknown> = Promise.resolve();
  #inFlight = new Set<Promise<unknown>>();

  constructor(options: AgentServiceOptions = {}) {
    this.#options = options;
    this.#call = options.call ?? ((cmd, args) => invoke(cmd, args));
  }

  /** The command bridge, for the pass-through commands. */
  command<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    return this.#call(cmd, args) as Promise<T>;
  }

  // The loop and the model client libraries are loaded on first use, so
  // the page carries them only once someone talks to an agent.
  #ensure(): Promise<Runtimes> {
    if (!this.#building) {
      const building = this.#build();
      this.#building = building;
      building.catch(() => {
        if (this.#building === building) this.#building = null;
      });
    }
    return this.#building;
  }

  async #build(): Promise<Runtimes> {
    const [{ AgentHarness }, { DurableAgentRuntime }] = await Promise.all([
      import('./framework'),
      import('./durableAgentRuntime'),
    ]);
    const harness = new AgentHarness(new DurableSqlDatabase(this.#call));
    const getHarness = async () => harness;
    const cli = new DurableCliRuntime({ harness: getHarness, call: this.#call, events: this.#options.events });
    const agent = new DurableAgentRuntime({
      harness: getHarness,
      tools: createCoreToolHost(this.#call),
      status: (request) => this.#status(request),
      transport: this.#options.transport,
    });
    const fan: AgentEventListener = (event) => {
      for (const listener of [...this.#listeners]) listener(event);
    };
    return { harness, agent, cli, unsubscribe: [agent.subscribe(fan), cli.subscribe(fan)] };
  }

  async #status(request: StartRequest): Promise<ProviderStatus> {
    const expected = request.expectedByok;
    if (expected?.baseUrl === HOSTED_BASE_URL) {
      const status = (await this.#call('chatgpt_status', {})) as { connected?: boolean };
      return {
        configured: status.connected === true,
        provider: 'chatgpt',
        baseUrl: HOSTED_BASE_URL,
        model: expected.model,
        contextWindowTokens: null,
      };
    }
    return (await this.#call('agent_byok_status', {})) as ProviderStatus;
  }

  // Work started under an older epoch stops at its next step.
  #guard(epoch: number): void {
    if (epoch !== this.#epoch) throw new Error(SERVICE_TEXTS.staleAccount);
  }

  #track<T>(work: Promise<T>): Promise<T> {
    this.#inFlight.add(work);
    const forget = () => this.#inFlight.delete(work);
    work.then(forget, forget);
    return work;
  }

  // Starts and recovery operations, one at a time. A store that moved to
  // another workspace owner under the runtimes fails them for good: they are
  // built afresh (with the new epoch) on the next call.
  #inLine<T>(work: () => Promise<T>): Promise<T> {
    const guarded = async () => {
      try {
        return await work();
      } catch (error) {
        if (failureText(error) === STORE_MOVED) void this.reset();
        throw error;
      }
    };
    const next = this.#line.then(guarded, guarded);
    this.#line = next.catch(() => undefined);
    return this.#track(next);
  }

  subscribe(listener: AgentEventListener): () => void {
    this.#listeners.add(listener);
    return () => this.#listeners.delete(listener);
  }

  start(request: StartRequest): Promise<{ runId: string }> {
    const epoch = this.#epoch;
    return this.#inLine(async () => {
      this.#guard(epoch);
      const runtimes = await this.#ensure();
      const lists: [AgentRuntime, RecoverableRun[]][] = [];
      for (const runtime of [runtimes.agent, runtimes.cli]) {
        if (!runtime.hasReviewed()) lists.push([runtime, await runtime.recoverable()]);
        this.#guard(epoch);
      }
      const listed = lists.flatMap(([, list]) => list);
      if (request.recoverRunId && listed.length > 0 && !listed.some((run) => run.runId === request.recoverRunId)) {
        throw new Error(SERVICE_TEXTS.notResumable);
      }
      for (const [runtime, list] of lists) {
        const others = list.filter((run) => run.runId !== request.recoverRunId).map((run) => run.runId);
        if (others.length > 0) await runtime.discard(others);
      }
      const runtime = request.agentId === IN_APP_AGENT_ID ? runtimes.agent : runtimes.cli;
      const started = await runtime.start(request);
      if (epoch !== this.#epoch) {
        await runtime.stop(started.runId).catch(() => undefined);
        throw new Error(SERVICE_TEXTS.staleAccount);
      }
      this.#runs.set(started.runId, runtime);
      return started;
    });
  }

  async wait(runId: string): Promise<RunOutcome> {
    const runtime = this.#runs.get(runId);
    if (!runtime) throw new Error(SERVICE_TEXTS.unknownRun);
    const epoch = this.#epoch;
    try {
      const outcome = await this.#track(runtime.wait(runId));
      this.#guard(epoch);
      return outcome;
    } finally {
      this.#runs.delete(runId);
    }
  }

  async steer(runId: string, steer: { id: string; text: string }): Promise<void> {
    const runtime = this.#runs.get(runId);
    if (!runtime?.steer) throw new Error(SERVICE_TEXTS.steeringUnavailable);
    await runtime.steer(runId, steer);
  }

  async stop(runId: string): Promise<void> {
    await this.#runs.get(runId)?.stop(runId);
  }

  async respond(answer: PermissionAnswer): Promise<void> {
    const runtime = this.#runs.get(answer.runId);
    if (!runtime) throw new Error(EXPIRED_APPROVAL);
    await runtime.respond(answer);
  }

  /** The interrupted runs of both runtimes, for the chat to offer resuming. */
  list(): Promise<RecoverableRun[]> {
    const epoch = this.#epoch;
    return this.#inLine(async () => {
      this.#guard(epoch);
      const runtimes = await this.#ensure();
      const agentRuns = await runtimes.agent.recoverable();
      const cliRuns = await runtimes.cli.recoverable();
      this.#guard(epoch);
      return [...agentRuns, ...cliRuns];
    });
  }

  discard(runIds: readonly string[]): Promise<void> {
    const epoch = this.#epoch;
    return this.#inLine(async () => {
      this.#guard(epoch);
      const runtimes = await this.#ensure();
      await runtimes.agent.discard(runIds);
      await runtimes.cli.discard(runIds);
    });
  }

  /** After an account change: forget every run and build the runtimes anew on next use. */
  async reset(): Promise<void> {
    this.#epoch += 1;
    const runs = [...this.#runs.entries()];
    this.#runs.clear();
    // Taken away at once: a call made from here on builds new runtimes.
    const building = this.#building;
    this.#building = null;
    await Promise.allSettled([...this.#inFlight]);
    await Promise.allSettled(runs.map(([runId, runtime]) => runtime.stop(runId)));
    const runtimes = await building?.catch(() => null);
    if (runtimes) {
      runtimes.unsubscribe.forEach((unsubscribe) => unsubscribe());
      runtimes.agent.close();
      runtimes.cli.close();
      runtimes.harness.close();
    }
  }

  /** `agent_reap` for a native run; "none" when the command is not there. */
  async reap(runId: string): Promise<string> {
    try {
      return (await this.#call('agent_reap', { runId })) as string;
    } catch (error) {
      if (isCommandNotFound(error, 'agent_reap')) return 'none';
      throw error;
    }
  }

  // The chat's other agent commands, passed through unchanged.
  detect = (force = false) => this.command('agent_detect', { force });
  probe = (agentId: string) => this.command('agent_probe', { agentId });
  byokStatus = () => this.command<ProviderStatus>('agent_byok_status');
  byokSave = (config: Record<string, unknown>) => this.command('agent_byok_save', { config });
  byokClear = () => this.command('agent_byok_clear');
  compact = (request: Record<string, unknown>) => this.command<string>('agent_compact', { request });
  completeOnce = (request: Record<string, unknown>) => this.command<string>('agent_complete_once', { request });
  cursorModels = () => this.command('agent_cursor_models');
  codexModels = () => this.command('agent_codex_models');
  modelOptions = (args: { agentId: string; selections: Record<string, unknown>; expectedByok?: unknown }) =>
    this.command('agent_model_options', args);
  rateLimits = (agentId: string) => this.command('agent_rate_limits', { agentId });
}

let shared: AgentService | null = null;

/** The page's agent service, created on first use. */
export function agentService(): AgentService {
  shared ??= new AgentService();
  return shared;
}
