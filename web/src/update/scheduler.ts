// Automatic checks: 5 s after the page started loading, then every 4 hours;
// after failures in a row 1, 2, 4, 8, 16 and then 30 minutes. One scheduler
// serves every view that uses it: it runs from the first user to the last.
import type { UpdatePhase } from './state';

export const FIRST_CHECK_DELAY_MS = 5000;
export const CHECK_INTERVAL_MS = 4 * 60 * 60 * 1000;
export const OFFLINE_RETRY_MS = 60000;
export const RETRY_BASE_MS = 60000;
export const RETRY_MAX_MS = 30 * 60 * 1000;

export function retryDelay(failures: number): number {
  return Math.min(RETRY_MAX_MS, RETRY_BASE_MS * 2 ** Math.min(failures - 1, 5));
}

export interface SchedulerDeps {
  /** An unforced check; it joins a running one. */
  check(): Promise<void>;
  phase(): UpdatePhase;
  automatic(): boolean;
  onAutomaticChange(listener: (automatic: boolean) => void): () => void;
  /** When the page started loading, on the clock of `now`. */
  pageStartedAt: number;
  now?: () => number;
  online?: () => boolean;
  win?: Window;
  doc?: Document;
}

export interface UpdateScheduler {
  /** Starts the scheduler for one user; the returned function stops it for that user. */
  use(): () => void;
}

export function createUpdateScheduler(deps: SchedulerDeps): UpdateScheduler {
  const now = deps.now ?? (() => Date.now());
  const online = deps.online ?? (() => navigator.onLine);
  const win = deps.win ?? window;
  const doc = deps.doc ?? document;

  let users = 0;
  let nextDue = deps.pageStartedAt + FIRST_CHECK_DELAY_MS;
  let failures = 0;
  let lastAttempt = -Infinity;
  let attempting = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopWatching: (() => void) | undefined;

  const active = () => users > 0 && deps.automatic();

  function clear() {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  }

  function arm() {
    clear();
    if (!active() || attempting) return;
    timer = setTimeout(() => void attempt(), Math.max(0, nextDue - now()));
  }

  async function attempt() {
    if (!active() || attempting) return;
    if (!online()) {
      clear();
      timer = setTimeout(() => void attempt(), OFFLINE_RETRY_MS);
      return;
    }
    clear();
    lastAttempt = now();
    attempting = true;
    let succeeded = false;
    try {
      await deps.check();
      succeeded = deps.phase() !== 'error';
    } catch {
      succeeded = false;
    }
    attempting = false;
    if (succeeded) {
      failures = 0;
      nextDue = now() + CHECK_INTERVAL_MS;
    } else {
      failures += 1;
      nextDue = now() + retryDelay(failures);
    }
    arm();
  }

  function resume() {
    if (!active() || !online() || attempting) return;
    const due = now() >= nextDue;
    const retryable = failures > 0 && now() - lastAttempt >= OFFLINE_RETRY_MS;
    if (due || retryable) void attempt();
  }

  function onVisibility() {
    if (doc.visibilityState === 'visible') resume();
  }

  function watch(): () => void {
    win.addEventListener('online', resume);
    win.addEventListener('focus', resume);
    doc.addEventListener('visibilitychange', onVisibility);
    const unsubscribe = deps.onAutomaticChange((automatic) => {
      if (automatic) nextDue = now() + FIRST_CHECK_DELAY_MS;
      arm();
    });
    return () => {
      win.removeEventListener('online', resume);
      win.removeEventListener('focus', resume);
      doc.removeEventListener('visibilitychange', onVisibility);
      unsubscribe();
    };
  }

  return {
    use() {
      users += 1;
      if (users === 1) {
        stopWatching = watch();
        arm();
      }
      let released = false;
      return () => {
        if (released) return;
        released = true;
        users -= 1;
        if (users === 0) {
          clear();
          stopWatching?.();
          stopWatching = undefined;
        }
      };
    },
  };
}
