// Work that should not compete with a window's first paint waits for it:
// the callback runs once the page has painted its first view.
import { START_MARKS } from './startMarks';
import { START_FRAME_WAIT_LIMIT_MS, startFrameShown } from './startFrame';

/** The longest wait: a window that stays hidden paints nothing. */
export const FIRST_PAINT_WAIT_LIMIT_MS = 3000;

type PaintWindow = Pick<Window, 'performance' | 'setTimeout' | 'clearTimeout'> & {
  PerformanceObserver?: typeof PerformanceObserver;
  document?: Pick<Document, 'documentElement' | 'visibilityState'>;
};

const recorded = (win: PaintWindow, name: string) => (win.performance?.getEntriesByName?.(name).length ?? 0) > 0;
const contentfulPaint = (win: PaintWindow) => recorded(win, 'first-contentful-paint');

// The first contentful paint, and where the page painted the main window's
// frame before its first view (startFrame.ts), the first view's own frame:
// the animation frame after React's first commit, drawn before the next task.
function painted(win: PaintWindow): boolean {
  if (!contentfulPaint(win)) return false;
  return !(win.document && startFrameShown(win.document)) || recorded(win, START_MARKS.frame);
}

// Runs `callback` once `done()` holds, asking again whenever the page's
// timeline gains a paint or a mark (the observer is told in a task after
// each); at once when it holds already or the page has no paint timing, and
// after `limitMs` at the latest. Gives the function that cancels it.
function whenTimelineShows(done: () => boolean, callback: () => void, win: PaintWindow, limitMs: number): () => void {
  const Observer = win.PerformanceObserver;
  if (done() || !Observer?.supportedEntryTypes?.includes('paint')) {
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
  const observer = new Observer(() => {
    if (done()) finish();
  });
  observer.observe({ type: 'paint', buffered: true });
  if (Observer.supportedEntryTypes.includes('mark')) observer.observe({ type: 'mark', buffered: true });
  const limit = win.setTimeout(finish, limitMs);
  return stop;
}

/**
 * Runs `callback` after the first view of this page has painted, at once when
 * it has or the page cannot tell (no paint timing), and after
 * FIRST_PAINT_WAIT_LIMIT_MS at the latest. Gives the function that cancels it.
 */
export function afterFirstPaint(callback: () => void, win: PaintWindow = window): () => void {
  return whenTimelineShows(() => painted(win), callback, win, FIRST_PAINT_WAIT_LIMIT_MS);
}

/**
 * Runs `start` once the main window's frame has painted (startFrame.ts), so
 * that reading the front end's code does not hold the frame back: at once when
 * the page shows no frame or is hidden (a hidden page paints nothing), and
 * after START_FRAME_WAIT_LIMIT_MS at the latest.
 */
export function afterStartFrame(start: () => void, win: PaintWindow = window): void {
  const doc = win.document;
  if (!doc || !startFrameShown(doc) || doc.visibilityState === 'hidden') {
    start();
    return;
  }
  whenTimelineShows(() => contentfulPaint(win), start, win, START_FRAME_WAIT_LIMIT_MS);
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
