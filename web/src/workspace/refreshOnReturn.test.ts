// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EXTERNAL_REFRESH_INTERVAL_MS, refreshOnReturn } from './refreshOnReturn';
import { fakeRepository } from './testing/fakeRepository';

afterEach(() => {
  vi.useRealTimers();
});

describe('looking for outside changes', () => {
  it('checks on focus, on a change notice and every 30 s where the repository is shared', () => {
    vi.useFakeTimers();
    let notify = () => undefined as void;
    const repository = Object.assign(fakeRepository(), {
      unchangedSinceBaseline: async () => true,
      subscribeChanges: (listener: () => void) => {
        notify = listener;
        return () => undefined;
      },
    });
    const refresh = vi.fn(async () => undefined);
    const stop = refreshOnReturn(repository, refresh);

    window.dispatchEvent(new Event('focus'));
    notify();
    vi.advanceTimersByTime(EXTERNAL_REFRESH_INTERVAL_MS);
    expect(refresh).toHaveBeenCalledTimes(3);

    stop();
    window.dispatchEvent(new Event('focus'));
    vi.advanceTimersByTime(EXTERNAL_REFRESH_INTERVAL_MS);
    expect(refresh).toHaveBeenCalledTimes(3);
  });

  it('does nothing for a repository that only this window writes', () => {
    const refresh = vi.fn(async () => undefined);
    const stop = refreshOnReturn(fakeRepository(), refresh);
    window.dispatchEvent(new Event('focus'));
    stop();
    expect(refresh).not.toHaveBeenCalled();
  });
});
