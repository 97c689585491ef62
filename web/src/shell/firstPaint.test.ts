import { afterEach, describe, expect, it, vi } from 'vitest';
import { afterFirstPaint, FIRST_PAINT_WAIT_LIMIT_MS, startAfterFirstPaint } from './firstPaint';

// A window whose paint timing the test drives: `paint()` reports the first
// contentful paint to the observers, as WebKit does after its first frame.
function paintingWindow({ supported = true, paintedAlready = false } = {}) {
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
  } as unknown as Parameters<typeof afterFirstPaint>[1];
  const paint = (name = 'first-contentful-paint') => {
    const list = { getEntriesByName: (n: string) => (n === name ? [{ name }] : []) } as PerformanceObserverEntryList;
    for (const o of observers) if (o.connected) o.callback(list, o as unknown as PerformanceObserver);
  };
  return { win, paint, connected: () => observers.filter((o) => o.connected).length };
}

afterEach(() => vi.useRealTimers());

describe('afterFirstPaint', () => {
  it('waits for the first contentful paint, not for an earlier paint, and runs once', () => {
    const { win, paint, connected } = paintingWindow();
    const callback = vi.fn();
    afterFirstPaint(callback, win);
    paint('first-paint');
    expect(callback).not.toHaveBeenCalled();
    paint();
    paint();
    expect(callback).toHaveBeenCalledTimes(1);
    expect(connected()).toBe(0);
  });

  it.each([
    ['the page painted already', { paintedAlready: true }],
    ['the page has no paint timing', { supported: false }],
  ])('runs at once when %s', (_, options) => {
    const callback = vi.fn();
    afterFirstPaint(callback, paintingWindow(options).win);
    expect(callback).toHaveBeenCalledTimes(1);
  });

  it('runs after the wait limit when nothing paints, and never after being cancelled', () => {
    vi.useFakeTimers();
    const hidden = paintingWindow();
    const callback = vi.fn();
    afterFirstPaint(callback, hidden.win);
    vi.advanceTimersByTime(FIRST_PAINT_WAIT_LIMIT_MS - 1);
    expect(callback).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(callback).toHaveBeenCalledTimes(1);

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
