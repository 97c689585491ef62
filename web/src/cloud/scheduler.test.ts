import { describe, expect, it } from 'vitest';
import { createSyncScheduler, type Timers } from './scheduler';

/** Timers driven by hand: `advance` fires what is due. */
function manualTimers() {
  let now = 0;
  let next = 1;
  const pending = new Map<number, { at: number; callback: () => void }>();
  const timers: Timers = {
    now: () => now,
    setTimeout: (callback, ms) => {
      const handle = next++;
      pending.set(handle, { at: now + ms, callback });
      return handle;
    },
    clearTimeout: (handle) => void pending.delete(handle as number),
  };
  async function advance(ms: number) {
    const until = now + ms;
    for (;;) {
      const due = [...pending.entries()].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      pending.delete(due[0]);
      now = due[1].at;
      due[1].callback();
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    now = until;
  }
  return { timers, advance, pending };
}

function engineAnswering(answers: number[]) {
  const runs: number[] = [];
  return {
    runs,
    engine: {
      run: async () => {
        runs.push(runs.length);
        return answers.shift() ?? 60_000;
      },
      resume: () => undefined,
      retry: () => undefined,
    },
  };
}

describe('sync scheduler', () => {
  it('runs at once on start and then after the delay each run answers', async () => {
    const { timers, advance } = manualTimers();
    const fake = engineAnswering([15_000, 90_000]);
    const scheduler = createSyncScheduler(fake.engine, timers);
    scheduler.start();
    await advance(0);
    expect(fake.runs).toHaveLength(1);
    await advance(14_999);
    expect(fake.runs).toHaveLength(1);
    await advance(1);
    expect(fake.runs).toHaveLength(2);
    expect(scheduler.plannedAt()).toBe(15_000 + 90_000);
  });

  it('a saved change asks for a run after 800 ms, and a later wake keeps the earlier plan', async () => {
    const { timers, advance } = manualTimers();
    const fake = engineAnswering([60_000]);
    const scheduler = createSyncScheduler(fake.engine, timers);
    scheduler.start();
    await advance(0);
    scheduler.changed();
    expect(scheduler.plannedAt()).toBe(800);
    scheduler.wake(5_000);
    expect(scheduler.plannedAt()).toBe(800);
    await advance(800);
    expect(fake.runs).toHaveLength(2);
  });

  it('keeps runs at least a minute apart while hidden and ignores wakes once stopped', async () => {
    const { timers, advance } = manualTimers();
    const fake = engineAnswering([1_000]);
    const scheduler = createSyncScheduler(fake.engine, timers, () => true);
    scheduler.start();
    await advance(0);
    expect(scheduler.plannedAt()).toBe(60_000);
    scheduler.stop();
    scheduler.changed();
    expect(scheduler.plannedAt()).toBeNull();
  });
});
