// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createUpdateScheduler, type SchedulerDeps } from './scheduler';
import type { UpdatePhase } from './state';

const MINUTE = 60000;
const PAGE_START = Date.UTC(2026, 0, 1, 9, 0, 0);

function setup(options: { startAfterMs?: number; outcomes?: ('ok' | 'error' | 'throw')[] } = {}) {
  vi.setSystemTime(PAGE_START + (options.startAfterMs ?? 0));
  let automatic = true;
  let online = true;
  let phase: UpdatePhase = 'idle';
  const outcomes = [...(options.outcomes ?? [])];
  const attempts: number[] = [];
  const automaticListeners = new Set<(on: boolean) => void>();
  const check = vi.fn(async () => {
    attempts.push(Date.now());
    const outcome = outcomes.shift() ?? 'ok';
    if (outcome === 'throw') throw new Error('boom');
    phase = outcome === 'error' ? 'error' : 'latest';
  });
  const deps: SchedulerDeps = {
    check,
    phase: () => phase,
    automatic: () => automatic,
    onAutomaticChange: (listener) => {
      automaticListeners.add(listener);
      return () => automaticListeners.delete(listener);
    },
    pageStartedAt: PAGE_START,
    online: () => online,
  };
  const scheduler = createUpdateScheduler(deps);
  return {
    scheduler,
    check,
    attempts,
    setOnline: (on: boolean) => (online = on),
    setAutomatic: (on: boolean) => {
      automatic = on;
      automaticListeners.forEach((l) => l(on));
    },
    sinceStart: () => attempts.map((t) => t - PAGE_START),
  };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('update scheduler', () => {
  it('checks 5 s after the page started loading, then every 4 hours', async () => {
    const s = setup({ startAfterMs: 1000 });
    s.scheduler.use();
    await vi.advanceTimersByTimeAsync(3999);
    expect(s.check).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(8 * 60 * MINUTE);
    expect(s.sinceStart()).toEqual([5000, 5000 + 240 * MINUTE, 5000 + 480 * MINUTE]);
  });

  it('checks at once when the view starts after the first due time', async () => {
    const s = setup({ startAfterMs: 20000 });
    s.scheduler.use();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.sinceStart()).toEqual([20000]);
  });

  it('backs off 1, 2, 4, 8, 16, 30 and 30 minutes after failures in a row', async () => {
    const s = setup({ outcomes: ['error', 'throw', 'error', 'error', 'error', 'error', 'error', 'ok'] });
    s.scheduler.use();
    await vi.advanceTimersByTimeAsync(5000 + 331 * MINUTE);
    const gaps = s.attempts.slice(1).map((t, i) => (t - s.attempts[i]) / MINUTE);
    expect(gaps).toEqual([1, 2, 4, 8, 16, 30, 30, 240]);
  });

  it('offline: retries every minute without counting a failure', async () => {
    const s = setup({ outcomes: ['error', 'ok'] });
    s.scheduler.use();
    await vi.advanceTimersByTimeAsync(5000); // first attempt fails: next in 1 min
    s.setOnline(false);
    await vi.advanceTimersByTimeAsync(5 * MINUTE);
    expect(s.check).toHaveBeenCalledTimes(1);
    s.setOnline(true);
    await vi.advanceTimersByTimeAsync(MINUTE);
    // Back online: the second failure-free attempt; the count was not raised
    // by the offline minutes, so a later failure would wait 1 minute again.
    expect(s.check).toHaveBeenCalledTimes(2);
    expect(s.sinceStart()[1]).toBe(5000 + 6 * MINUTE);
  });

  it('turning automatic off stops checks; on again schedules one 5 s later', async () => {
    const s = setup();
    s.scheduler.use();
    await vi.advanceTimersByTimeAsync(5000);
    s.setAutomatic(false);
    await vi.advanceTimersByTimeAsync(300 * MINUTE);
    expect(s.check).toHaveBeenCalledTimes(1);
    const turnedOn = Date.now();
    s.setAutomatic(true);
    await vi.advanceTimersByTimeAsync(5000);
    expect(s.attempts[1] - turnedOn).toBe(5000);
  });

  it('resumes on focus or online only when due, or a minute after a failure', async () => {
    const s = setup({ outcomes: ['error', 'ok', 'ok'] });
    s.scheduler.use();
    await vi.advanceTimersByTimeAsync(5000);
    await vi.advanceTimersByTimeAsync(30000);
    window.dispatchEvent(new Event('focus')); // 30 s after a failure: too soon
    await vi.advanceTimersByTimeAsync(0);
    expect(s.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(29999);
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(s.check).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1); // the retry timer itself
    expect(s.check).toHaveBeenCalledTimes(2);
    window.dispatchEvent(new Event('focus')); // succeeded: next due in 4 hours
    await vi.advanceTimersByTimeAsync(0);
    expect(s.check).toHaveBeenCalledTimes(2);
  });

  it('runs once for any number of users and stops with the last', async () => {
    const s = setup();
    const releaseA = s.scheduler.use();
    const releaseB = s.scheduler.use();
    await vi.advanceTimersByTimeAsync(5000);
    expect(s.check).toHaveBeenCalledTimes(1);
    releaseA();
    releaseA(); // a second release of the same user changes nothing
    await vi.advanceTimersByTimeAsync(240 * MINUTE);
    expect(s.check).toHaveBeenCalledTimes(2);
    releaseB();
    await vi.advanceTimersByTimeAsync(480 * MINUTE);
    window.dispatchEvent(new Event('focus'));
    await vi.advanceTimersByTimeAsync(0);
    expect(s.check).toHaveBeenCalledTimes(2);
  });
});
