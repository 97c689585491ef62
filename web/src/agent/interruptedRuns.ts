// The durable runs a restart left unfinished, as one runtime lists them: each
// is offered once for the person to resume or discard, and is known by its
// run id until one of the two happens. Both the in-app and the command-line
// runtimes keep their interrupted runs this way.
import type { TaskRecord } from './framework';
import type { RecoverableRun } from './runTypes';

interface RunTaskInput {
  runId: string;
  request: { threadId?: string; messageId?: string };
}

export class InterruptedRuns {
  readonly #tasks = new Map<string, number>(); // listed but neither resumed nor discarded
  #reviewed = false;

  /** Lists the unfinished tasks this instance did not start itself and remembers each. */
  review<I extends RunTaskInput>(
    tasks: readonly TaskRecord<I, unknown>[],
    started: ReadonlySet<number>,
    agentIdOf: (input: I) => string,
  ): RecoverableRun[] {
    const list: RecoverableRun[] = [];
    for (const task of tasks) {
      if (task.status === 'terminal' || task.abortRequested || started.has(task.id)) continue;
      this.#tasks.set(task.input.runId, task.id);
      list.push({
        runId: task.input.runId,
        agentId: agentIdOf(task.input),
        threadId: task.input.request.threadId,
        messageId: task.input.request.messageId,
      });
    }
    this.#reviewed = true;
    return list;
  }

  /** The task of a listed run, still listed. */
  taskOf(runId: string): number | undefined {
    return this.#tasks.get(runId);
  }

  /** The task of a listed run, which is no longer offered (it is being resumed). */
  take(runId: string | undefined): number | undefined {
    if (runId === undefined) return undefined;
    const taskId = this.#tasks.get(runId);
    this.#tasks.delete(runId);
    return taskId;
  }

  async discard(runIds: readonly string[], abort: (taskId: number) => Promise<void>): Promise<void> {
    for (const runId of runIds) {
      const taskId = this.take(runId);
      if (taskId !== undefined) await abort(taskId);
    }
  }

  /** Listed at least once, and nothing listed is left undecided. */
  get settled(): boolean {
    return this.#reviewed && this.#tasks.size === 0;
  }
}
