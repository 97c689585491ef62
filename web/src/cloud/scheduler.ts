// When the sync engine runs: after the delay each run answers, earlier when
// something wakes it, never two runs at once. Timers are given, so tests
// drive time by hand.
import type { SyncEngine } from './engine';

export const DEFAULT_WAKE_MS = 800;
export const FAILED_RUN_DELAY_MS = 60_000;
export const HIDDEN_MIN_DELAY_MS = 60_000;

export interface Timers {
  now: () => number;
  setTimeout: (callback: () => void, ms: number) => unknown;
  clearTimeout: (handle: unknown) => void;
}

export function createSyncScheduler(
  engine: Pick<SyncEngine, 'run' | 'resume' | 'retry'>,
  timers: Timers,
  hidden: () => boolean = () => false,
) {
  let stopped = true;
  let running = false;
  let planned: { at: number; handle: unknown } | null = null;
  let wokenDuringRun: number | null = null;

  function plan(delay: number): void {
    const at = timers.now() + delay;
    if (planned && planned.at <= at) return;
    if (planned) timers.clearTimeout(planned.handle);
    planned = { at, handle: timers.setTimeout(() => void fire(), delay) };
  }

  async function fire(): Promise<void> {
    planned = null;
    if (stopped || running) return;
    running = true;
    let answer: number;
    try {
      answer = await engine.run();
    } catch {
      answer = FAILED_RUN_DELAY_MS;
    }
    running = false;
    if (stopped) return;
    if (hidden()) answer = Math.max(answer, HIDDEN_MIN_DELAY_MS);
    const next = wokenDuringRun !== null ? Math.min(wokenDuringRun, answer) : answer;
    wokenDuringRun = null;
    plan(next);
  }

  function wake(delay = DEFAULT_WAKE_MS): void {
    if (stopped) return;
    if (running) {
      wokenDuringRun = wokenDuringRun === null ? delay : Math.min(wokenDuringRun, delay);
      return;
    }
    plan(delay);
  }

  return {
    start(): void {
      if (!stopped) return;
      stopped = false;
      wake(0);
    },
    stop(): void {
      stopped = true;
      if (planned) timers.clearTimeout(planned.handle);
      planned = null;
      wokenDuringRun = null;
    },
    /** A saved local change. */
    changed: () => wake(),
    /** Focus, coming back online, becoming visible. */
    returned(): void {
      engine.resume();
      wake(0);
    },
    /** The end of an account change or of a conflict resolution. */
    settled(): void {
      engine.retry();
      wake(0);
    },
    wake,
    plannedAt: () => planned?.at ?? null,
  };
}
