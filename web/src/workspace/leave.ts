// Saving when the user leaves: the window hides, the page goes away or loses
// focus, or the program asks to quit (the core holds the quit back until the
// front end answers app_exit_ready, or two seconds pass).
import { invoke, isDesktopShell, listen, type UnlistenFn } from '../ipc';

export const EXIT_REQUESTED_EVENT = 'app-exit-requested';
export const EXIT_READY_COMMAND = 'app_exit_ready';

export function flushOnLeave(flush: () => Promise<void>): () => void {
  const save = () => {
    flush().catch(() => undefined); // the engine reports its failures
  };
  const onVisibility = () => {
    if (document.visibilityState === 'hidden') save();
  };
  document.addEventListener('visibilitychange', onVisibility);
  window.addEventListener('pagehide', save);
  window.addEventListener('beforeunload', save);
  window.addEventListener('blur', save);

  let stopExit: UnlistenFn | null = null;
  let stopped = false;
  if (isDesktopShell()) {
    listen(EXIT_REQUESTED_EVENT, () => {
      // Only a saved workspace lets the quit through at once; after a failed
      // save the core's own time-out ends the wait.
      flush().then(
        () => invoke(EXIT_READY_COMMAND).catch(() => undefined),
        () => undefined,
      );
    }).then(
      (unlisten) => (stopped ? unlisten() : (stopExit = unlisten)),
      (error) => console.warn('cannot listen for the exit request', error),
    );
  }

  return () => {
    stopped = true;
    stopExit?.();
    document.removeEventListener('visibilitychange', onVisibility);
    window.removeEventListener('pagehide', save);
    window.removeEventListener('beforeunload', save);
    window.removeEventListener('blur', save);
  };
}
