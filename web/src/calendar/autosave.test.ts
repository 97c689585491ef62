import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AUTOSAVE_DELAY_MS, AutosaveQueue, type AutosaveStatus } from './autosave';

function setup(save: (value: string) => Promise<void> = () => Promise.resolve()) {
  const saved: string[] = [];
  const statuses: AutosaveStatus[] = [];
  const queue = new AutosaveQueue<string>(
    async (value) => {
      await save(value);
      saved.push(value);
    },
    (status) => statuses.push(status),
  );
  return { queue, saved, statuses };
}

describe('autosave queue', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('saves only the last of quick edits, once the pause is long enough', async () => {
    const { queue, saved, statuses } = setup();
    queue.schedule('a');
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 1);
    queue.schedule('ab');
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 1);
    queue.schedule('abc');
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS - 1);
    expect(saved).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(saved).toEqual(['abc']);
    expect(statuses).toEqual(['saving', 'saving', 'saving', 'saved']);
  });

  it('flush saves at once and the timer then has nothing left', async () => {
    const { queue, saved } = setup();
    queue.schedule('x');
    await queue.flush();
    expect(saved).toEqual(['x']);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS * 2);
    expect(saved).toEqual(['x']);
    expect(queue.hasPending()).toBe(false);
  });

  it('cancel drops the waiting value', async () => {
    const { queue, saved, statuses } = setup();
    queue.schedule('draft');
    queue.cancel();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS * 2);
    await queue.flush();
    expect(saved).toEqual([]);
    expect(statuses).toEqual(['saving', 'idle']);
  });

  it('runs saves one after another and reports only for the newest value', async () => {
    const releases: (() => void)[] = [];
    const { queue, saved, statuses } = setup(() => new Promise<void>((resolve) => releases.push(resolve)));
    queue.schedule('first');
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(releases).toHaveLength(1);
    queue.schedule('second');
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    // The second save waits for the first.
    expect(releases).toHaveLength(1);
    releases[0]();
    await vi.advanceTimersByTimeAsync(0);
    expect(saved).toEqual(['first']);
    expect(statuses).not.toContain('saved');
    expect(releases).toHaveLength(2);
    releases[1]();
    await vi.advanceTimersByTimeAsync(0);
    expect(saved).toEqual(['first', 'second']);
    expect(statuses.at(-1)).toBe('saved');
  });

  it('reports an error, and retry saves the latest value again', async () => {
    let fail = true;
    const { queue, saved, statuses } = setup(() => (fail ? Promise.reject(new Error('offline')) : Promise.resolve()));
    queue.schedule('v1');
    await vi.advanceTimersByTimeAsync(AUTOSAVE_DELAY_MS);
    expect(statuses.at(-1)).toBe('error');
    expect(saved).toEqual([]);
    fail = false;
    await queue.retry();
    expect(saved).toEqual(['v1']);
    expect(statuses.at(-1)).toBe('saved');
  });

  it('an older failed save says nothing once a newer value is waiting', async () => {
    let calls = 0;
    const { queue, statuses } = setup(() =>
      ++calls === 1 ? Promise.reject(new Error('first fails')) : Promise.resolve(),
    );
    queue.schedule('old');
    const first = queue.flush();
    queue.schedule('new');
    await first;
    expect(statuses).not.toContain('error');
    await queue.flush();
    expect(statuses.at(-1)).toBe('saved');
  });
});
