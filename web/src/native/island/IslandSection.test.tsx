import { describe, expect, it } from 'vitest';
import { requestQueue } from './useIslandPreferences';

describe('the island settings queue', () => {
  it('runs requests one at a time in order, a failure letting the next run', async () => {
    const queue = requestQueue();
    const log: string[] = [];
    const step =
      (name: string, fail = false) =>
      () =>
        new Promise<string>((resolve, reject) =>
          setTimeout(
            () => {
              log.push(name);
              if (fail) reject(new Error(name));
              else resolve(name);
            },
            name === 'first' ? 20 : 0,
          ),
        );
    const first = queue(step('first'));
    const second = queue(step('second', true));
    const third = queue(step('third'));
    await expect(first).resolves.toBe('first');
    await expect(second).rejects.toThrow('second');
    await expect(third).resolves.toBe('third');
    expect(log).toEqual(['first', 'second', 'third']);
  });
});
