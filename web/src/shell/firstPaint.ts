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
