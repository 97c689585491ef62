// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WorkspaceWork } from '../shell/workspaceWork';
import type { UpdatePreferences } from './preferences';
import type { DownloadEvent, UpdateHandle, UpdateService } from './service';
import { createUpdateStore, downloadPercent } from './state';

function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fakeHandle(version: string, events: DownloadEvent[] = []) {
  return {
    version,
    body: `notes of ${version}`,
    download: vi.fn(async (onEvent: (e: DownloadEvent) => void) => events.forEach(onEvent)),
    install: vi.fn(async () => undefined),
    close: vi.fn(async () => undefined),
  } satisfies UpdateHandle;
}

function setup(prefs: Partial<UpdatePreferences> = {}) {
  const service = {
    available: true,
    check: vi.fn<() => Promise<UpdateHandle | null>>(),
    restart: vi.fn(async () => undefined),
  } satisfies UpdateService;
  let busy = false;
  const work: WorkspaceWork = {
    isBusy: () => busy,
    waitForSyncs: vi.fn(async () => undefined),
    flush: vi.fn(async () => undefined),
  };
  const store = createUpdateStore({
    service,
    preferences: () => ({ automatic: true, suppressUpdatePrompt: false, downloadAutomatically: false, ...prefs }),
    work: () => work,
  });
  return { service, store, work, setBusy: (b: boolean) => (busy = b) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('check', () => {
  it('merges two unforced checks into one call', async () => {
    const { service, store } = setup();
    const answer = deferred<UpdateHandle | null>();
    service.check.mockReturnValue(answer.promise);
    const first = store.check();
    const second = store.check();
    answer.resolve(null);
    await Promise.all([first, second]);
    expect(service.check).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ phase: 'latest', dismissed: false });
  });

  it('a forced check during an unforced one that finds an update downloads it once', async () => {
    const { service, store } = setup();
    const handle = fakeHandle('0.2.0');
    const answer = deferred<UpdateHandle | null>();
    service.check.mockReturnValue(answer.promise);
    const unforced = store.check();
    const forced = [store.check(true), store.check(true)];
    answer.resolve(handle);
    await Promise.all([unforced, ...forced]);
    expect(service.check).toHaveBeenCalledTimes(1);
    expect(handle.download).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ phase: 'ready', progress: 100, version: '0.2.0' });
  });

  it('keeps a dismissed version dismissed and releases the previous handle', async () => {
    const { service, store } = setup();
    const first = fakeHandle('0.2.0');
    service.check.mockResolvedValueOnce(first);
    await store.check();
    store.dismiss();
    const again = fakeHandle('0.2.0');
    service.check.mockResolvedValueOnce(again);
    await store.check();
    expect(first.close).toHaveBeenCalledTimes(1);
    expect(store.getState()).toMatchObject({ phase: 'available', version: '0.2.0', dismissed: true });

    // A different version is new to the user.
    service.check.mockResolvedValueOnce(fakeHandle('0.3.0'));
    await store.check();
    expect(store.getState()).toMatchObject({ version: '0.3.0', dismissed: false });
  });

  it('downloads without asking only when the preference says so', async () => {
    for (const downloadAutomatically of [false, true]) {
      const { service, store } = setup({ downloadAutomatically });
      const handle = fakeHandle('0.2.0');
      service.check.mockResolvedValue(handle);
      await store.check();
      expect(handle.download).toHaveBeenCalledTimes(downloadAutomatically ? 1 : 0);
      expect(store.getState().phase).toBe(downloadAutomatically ? 'ready' : 'available');
    }
  });

  it('reports a failing check or download as an error and forgets the handle', async () => {
    const { service, store } = setup();
    service.check.mockRejectedValueOnce('the update server answered 500');
    await store.check();
    expect(store.getState()).toMatchObject({ phase: 'error', error: 'check' });

    const handle = fakeHandle('0.2.0');
    handle.download.mockRejectedValueOnce('the update signature does not match the downloaded file');
    service.check.mockResolvedValueOnce(handle);
    await store.check(true);
    expect(store.getState()).toMatchObject({ phase: 'error', error: 'download' });
    expect(handle.close).toHaveBeenCalledTimes(1);
    await store.install(); // no handle: nothing happens
    expect(handle.install).not.toHaveBeenCalled();
  });
});

describe('download progress', () => {
  it.each([
    ['no start event keeps the percent unset', [{ event: 'Progress', data: { chunkLength: 50 } }], undefined],
    [
      'a complete count shows 99 until ready',
      [
        { event: 'Started', data: { contentLength: 200 } },
        { event: 'Progress', data: { chunkLength: 150 } },
        { event: 'Progress', data: { chunkLength: 50 } },
      ],
      99,
    ],
    [
      'rounds down',
      [
        { event: 'Started', data: { contentLength: 3 } },
        { event: 'Progress', data: { chunkLength: 2 } },
      ],
      66,
    ],
    [
      'an unknown length keeps it unset',
      [
        { event: 'Started', data: { contentLength: null } },
        { event: 'Progress', data: { chunkLength: 2 } },
      ],
      undefined,
    ],
  ] as [string, DownloadEvent[], number | undefined][])('%s', async (_name, events, percent) => {
    const { service, store } = setup();
    const seen: (number | undefined)[] = [];
    store.subscribe((s) => s.phase === 'downloading' && seen.push(s.progress));
    service.check.mockResolvedValue(fakeHandle('0.2.0', events));
    await store.check(true);
    expect(seen[seen.length - 1]).toBe(percent);
    expect(store.getState().progress).toBe(100);
  });

  it('computes the percent from the count and the total, capped at 99', () => {
    expect(downloadPercent(10, undefined)).toBeUndefined();
    expect(downloadPercent(10, 0)).toBeUndefined();
    expect(downloadPercent(1, 1000)).toBe(0);
    expect(downloadPercent(1200, 1000)).toBe(99);
  });
});

describe('install', () => {
  async function ready(prefs = {}) {
    const s = setup(prefs);
    const handle = fakeHandle('0.2.0');
    s.service.check.mockResolvedValue(handle);
    await s.store.check(true);
    return { ...s, handle };
  }

  it('saves, installs and restarts in order', async () => {
    const { store, service, work, handle } = await ready();
    const order: string[] = [];
    vi.mocked(work.flush).mockImplementation(async () => void order.push('flush'));
    handle.install.mockImplementation(async () => void order.push('install'));
    service.restart.mockImplementation(async () => void order.push('restart'));
    const done = store.install();
    expect(store.getState().phase).toBe('installing');
    await vi.runAllTimersAsync();
    await done;
    expect(order).toEqual(['flush', 'install', 'restart']);
    expect(work.waitForSyncs).toHaveBeenCalled();
  });

  it('ends in "ready" with "busy" and installs nothing while an AI operation applies', async () => {
    const { store, handle, setBusy, service } = await ready();
    setBusy(true);
    await store.install();
    expect(store.getState()).toMatchObject({ phase: 'ready', error: 'busy' });
    expect(handle.install).not.toHaveBeenCalled();
    expect(service.restart).not.toHaveBeenCalled();
  });

  it('notices work that started while it waited for the syncs', async () => {
    const { store, handle, work, setBusy } = await ready();
    vi.mocked(work.waitForSyncs).mockImplementation(async () => void setBusy(true));
    const done = store.install();
    await vi.runAllTimersAsync();
    await done;
    expect(store.getState()).toMatchObject({ phase: 'ready', error: 'busy' });
    expect(handle.install).not.toHaveBeenCalled();
  });

  it.each([
    ['save', 'flush'],
    ['install', 'install'],
    ['restart', 'restart'],
  ] as const)('a failing %s step ends in "ready" with that error', async (error, step) => {
    const { store, work, handle, service } = await ready();
    if (step === 'flush') vi.mocked(work.flush).mockRejectedValueOnce(new Error('disk full'));
    if (step === 'install') handle.install.mockRejectedValueOnce('could not install');
    if (step === 'restart') service.restart.mockRejectedValueOnce('no');
    const done = store.install();
    await vi.runAllTimersAsync();
    await done;
    expect(store.getState()).toMatchObject({ phase: 'ready', error });
  });

  it('after an install that succeeded and a restart that failed, only restarts', async () => {
    const { store, handle, service } = await ready();
    service.restart.mockRejectedValueOnce('no');
    let done = store.install();
    await vi.runAllTimersAsync();
    await done;
    done = store.install();
    await vi.runAllTimersAsync();
    await done;
    expect(handle.install).toHaveBeenCalledTimes(1);
    expect(service.restart).toHaveBeenCalledTimes(2);
  });

  it('joins a running install, and a check meanwhile returns it', async () => {
    const { store, handle, service } = await ready();
    const first = store.install();
    const second = store.install();
    const check = store.check(true);
    await vi.runAllTimersAsync();
    await Promise.all([first, second, check]);
    expect(handle.install).toHaveBeenCalledTimes(1);
    expect(service.check).toHaveBeenCalledTimes(1); // only the one that found the update
  });

  it('a forced check while ready only shows the panel again', async () => {
    const { store, service } = await ready();
    store.dismiss();
    await store.check(true);
    expect(store.getState()).toMatchObject({ phase: 'ready', dismissed: false });
    expect(service.check).toHaveBeenCalledTimes(1);
  });
});
