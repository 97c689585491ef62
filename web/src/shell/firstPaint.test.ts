import { afterEach, describe, expect, it, vi } from 'vitest';
import { afterFirstPaint, afterStartFrame, FIRST_PAINT_WAIT_LIMIT_MS, startAfterFirstPaint } from './firstPaint';
import { START_FRAME_ATTRIBUTE, START_FRAME_WAIT_LIMIT_MS } from './startFrame';
import { START_MARKS } from './startMarks';

// A window whose paint timing the test drives: `paint()` records the first
// contentful paint (or another entry, such as a mark) in the page's timeline
// and tells the observers, as WebKit does in a task after its frame.
// `frameShown`: the document shows the main window's frame before its view;
// `hidden`: the page is hidden.
function paintingWindow({ supported = true, paintedAlready = false, frameShown = false, hidden = false } = {}) {
  const observers: { callback: PerformanceObserverCallback; connected: boolean }[] = [];
  const entries = paintedAlready ? [{ name: 'first-contentful-paint' }] : [];
  class FakeObserver {
    static supportedEntryTypes = supported ? ['mark', 'paint'] : ['mark'];
    record: { callback: PerformanceObserverCallback; connected: boolean };
    constructor(callback: PerformanceObserverCallback) {
      this.record = { callback, connected: false };
      observers.push(this.record);
    }
    observe() {
      this.record.connected = true;
    }
    disconnect() {
      this.record.connected = false;
    }
  }
  const win = {
    performance: { getEntriesByName: (name: string) => entries.filter((e) => e.name === name) },
    PerformanceObserver: FakeObserver,
    setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms),
    clearTimeout: (id: ReturnType<typeof setTimeout>) => clearTimeout(id),
    document: {
      documentElement: { hasAttribute: (name: string) => frameShown && name === START_FRAME_ATTRIBUTE },
      visibilityState: hidden ? 'hidden' : 'visible',
    },
  } as unknown as Parameters<typeof afterFirstPaint>[1];
  const paint = (name = 'first-contentful-paint') => {
    entries.push({ name });
    const list = { getEntriesByName: (n: string) => (n === name ? [{ name }] : []) } as PerformanceObserverEntryList;
    for (const o of observers) if (o.connected) o.callback(list, o as unknown as PerformanceObserver);
  };
  return { win, paint, connected: () => observers.filter((o) => o.connected).length };
}

afterEach(() => vi.useRealTimers());

// Both waits: the function, the window it waits in, and its wait limit.
const waits = [
  { name: 'afterFirstPaint', wait: afterFirstPaint, options: {}, limit: FIRST_PAINT_WAIT_LIMIT_MS },
  { name: 'afterStartFrame', wait: afterStartFrame, options: { frameShown: true }, limit: START_FRAME_WAIT_LIMIT_MS },
];

describe.each(waits)('$name', ({ wait, options, limit }) => {
  it('waits for the first contentful paint, not for an earlier paint, and runs once', () => {
    const { win, paint, connected } = paintingWindow(options);
    const callback = vi.fn();
    wait(callback, win);
    paint('first-paint');
    expect(callback).not.toHaveBeenCalled();
    paint();
    paint();
    expect(callback).toHaveBeenCalledTimes(1);
    expect(connected()).toBe(0);
  });

  it('runs after its wait limit when nothing paints, and when the page has no paint timing at once', () => {
    vi.useFakeTimers();
    const callback = vi.fn();
    wait(callback, paintingWindow(options).win);
    vi.advanceTimersByTime(limit - 1);
    expect(callback).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(callback).toHaveBeenCalledTimes(1);

    const untimed = vi.fn();
    wait(untimed, paintingWindow({ ...options, supported: false }).win);
    expect(untimed).toHaveBeenCalledTimes(1);
  });
});

describe('afterFirstPaint', () => {
  it("waits, where the main window's frame painted first, for the first view's own frame", () => {
    const { win, paint, connected } = paintingWindow({ frameShown: true });
    const callback = vi.fn();
    afterFirstPaint(callback, win);
    paint(); // the frame
    paint(START_MARKS.commit);
    expect(callback).not.toHaveBeenCalled();
    paint(START_MARKS.frame);
    expect(callback).toHaveBeenCalledTimes(1);
    expect(connected()).toBe(0);

    const later = vi.fn();
    afterFirstPaint(later, win);
    expect(later).toHaveBeenCalledTimes(1);
  });

  it('runs at once when the page painted already', () => {
    const callback = vi.fn();
    afterFirstPaint(callback, paintingWindow({ paintedAlready: true }).win);
    expect(callback).toHaveBeenCalledTimes(1);
  });

  it('never runs after being cancelled', () => {
    vi.useFakeTimers();
    const cancelled = paintingWindow();
    const never = vi.fn();
    afterFirstPaint(never, cancelled.win)();
    cancelled.paint();
    vi.advanceTimersByTime(FIRST_PAINT_WAIT_LIMIT_MS);
    expect(never).not.toHaveBeenCalled();
  });
});

describe('startAfterFirstPaint', () => {
  // A module whose load the test finishes, and the work it starts.
  function deferredWork() {
    let finishLoad: () => void = () => undefined;
    const loaded = new Promise<void>((resolve) => (finishLoad = resolve));
    const load = vi.fn(() => loaded.then(() => ({ name: 'module' })));
    const stopWork = vi.fn();
    const start = vi.fn(() => stopWork);
    return { load, start, stopWork, finishLoad: async () => (finishLoad(), await loaded, await Promise.resolve()) };
  }

  it('loads the module only after the first paint, then starts the work, which the stop function ends', async () => {
    const { win, paint } = paintingWindow();
    const work = deferredWork();
    const stop = startAfterFirstPaint(work.load, work.start, win);
    expect(work.load).not.toHaveBeenCalled();
    paint();
    expect(work.load).toHaveBeenCalledTimes(1);
    expect(work.start).not.toHaveBeenCalled();
    await work.finishLoad();
    expect(work.start).toHaveBeenCalledWith({ name: 'module' });
    stop();
    expect(work.stopWork).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['before the paint', false],
    ['while the module loads', true],
  ])('never starts the work when stopped %s', async (_, paintFirst) => {
    const { win, paint } = paintingWindow();
    const work = deferredWork();
    const stop = startAfterFirstPaint(work.load, work.start, win);
    if (paintFirst) paint();
    stop();
    paint();
    await work.finishLoad();
    expect(work.load).toHaveBeenCalledTimes(paintFirst ? 1 : 0);
    expect(work.start).not.toHaveBeenCalled();
    expect(work.stopWork).not.toHaveBeenCalled();
  });
});

describe('afterStartFrame', () => {
  it.each([
    ['no frame shows', { frameShown: false }],
    ['the page is hidden', { frameShown: true, hidden: true }],
  ])('starts at once when %s', (_, options) => {
    const start = vi.fn();
    afterStartFrame(start, paintingWindow(options).win);
    expect(start).toHaveBeenCalledTimes(1);
  });
});
