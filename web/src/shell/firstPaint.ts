// Work that should not compete with a window's first paint waits for it:
// the callback runs once the page has painted its first content.

/** The longest wait: a window that stays hidden paints nothing. */
export const FIRST_PAINT_WAIT_LIMIT_MS = 3000;

type PaintWindow = Pick<Window, 'performance' | 'setTimeout' | 'clearTimeout'> & {
  PerformanceObserver?: typeof PerformanceObserver;
};

function painted(win: PaintWindow): boolean {
  return (win.performance?.getEntriesByName?.('first-contentful-paint').length ?? 0) > 0;
}

/**
 * Runs `callback` after the first contentful paint of this page, at once when
 * it has happened or the page cannot tell (no paint timing), and after
 * FIRST_PAINT_WAIT_LIMIT_MS at the latest. Gives the function that cancels it.
 */
export function afterFirstPaint(callback: () => void, win: PaintWindow = window): () => void {
  const Observer = win.PerformanceObserver;
  if (painted(win) || !Observer?.supportedEntryTypes?.includes('paint')) {
    callback();
    return () => undefined;
  }
  let pending = true;
  const stop = () => {
    pending = false;
    observer.disconnect();
    win.clearTimeout(limit);
  };
  const finish = () => {
    if (!pending) return;
    stop();
    callback();
  };
  const observer = new Observer((entries) => {
    if (entries.getEntriesByName('first-contentful-paint').length > 0) finish();
  });
  observer.observe({ type: 'paint', buffered: true });
  const limit = win.setTimeout(finish, FIRST_PAINT_WAIT_LIMIT_MS);
  return stop;
}

/**
 * Starts work the first frame does not show once the page has painted: loads
 * its module (a chunk of its own, so that the entry chunk does not carry it)
 * and starts it, unless stopped first. Gives the function that stops it,
 * which works at any time: before the paint, while the module loads, or
 * after the work started.
 */
export function startAfterFirstPaint<Module>(
  load: () => Promise<Module>,
  start: (module: Module) => () => void,
  win: PaintWindow = window,
): () => void {
  let stopped = false;
  let stopWork: (() => void) | undefined;
  const cancelWait = afterFirstPaint(() => {
    // A chunk that fails to load is a broken build: its rejection is reported as unhandled.
    void load().then((module) => {
      if (!stopped) stopWork = start(module);
    });
  }, win);
  return () => {
    stopped = true;
    cancelWait();
    stopWork?.();
    stopWork = undefined;
  };
}
