import { describe, expect, it } from 'vitest';
import { createLocalPluginService, type LocalPlugin } from './localService';

interface Call {
  command: string;
  args: Record<string, unknown> | undefined;
  resolve: (value: unknown) => void;
  reject: (error: Error) => void;
}

/** A core whose answers the test gives by hand; the context token answers at once. */
function fakeCore() {
  const calls: Call[] = [];
  let contexts = 0;
  const invoke = (command: string, args?: Record<string, unknown>) => {
    if (command === 'plugin_local_context') return Promise.resolve(`ctx${++contexts}`);
    return new Promise<unknown>((resolve, reject) => calls.push({ command, args, resolve, reject }));
  };
  const pending = (command: string) => calls.filter((c) => c.command === command);
  const last = (command: string) => pending(command).at(-1)!;
  return { invoke, calls, pending, last, contexts: () => contexts };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function plugin(id: string, extra: Partial<LocalPlugin> = {}): LocalPlugin {
  return {
    manifest: {
      id,
      version: '1.0.0',
      commands: ['ping'],
      contributions: [{ id: 'page', surface: 'page', permission: 'ui.page' }],
    },
    digest: 'd',
    enabled: true,
    grants: ['ui.page'],
    previousVersion: null,
    session: {
      ready: true,
      lifecycle: 'running',
      info: { id: `rt-${id}` },
      projections: { desktop: { title: id.toUpperCase() } },
    },
    ...extra,
  };
}

function service() {
  const core = fakeCore();
  let ids = 0;
  const local = createLocalPluginService({ invoke: core.invoke, uuid: () => `u${++ids}`, now: () => 7 });
  local.start();
  return { core, local };
}

const failure = (promise: Promise<unknown>) =>
  promise.then(
    () => null,
    (e: Error) => e.message,
  );

describe('the local plugin service', () => {
  it('opens a scope with a lease and the cached context, and lists what the core answers', async () => {
    const { core, local } = service();
    const scoped = local.scope('local', 1);
    await flush();
    expect(core.last('plugin_local_scope').args).toEqual({
      owner: 'local',
      workspaceEpoch: 1,
      lease: 'u1',
      context: 'ctx1',
      generation: 1,
    });
    expect(local.getSnapshot()).toMatchObject({ busy: true, scopeKey: 1 });
    core.last('plugin_local_scope').resolve([plugin('a'), plugin('b', { enabled: false })]);
    await scoped;
    expect(local.getSnapshot()).toMatchObject({ busy: false, updatedAt: 7 });
    expect(local.getSnapshot().navigation).toEqual([{ id: 'a', label: 'A', active: false }]);
    const navigation = local.getSnapshot().navigation;
    void local.refresh();
    await flush();
    core.last('plugin_local_list').resolve([plugin('a'), plugin('b', { enabled: false })]);
    await flush();
    // An equal list keeps its identity, so views do not redraw.
    expect(local.getSnapshot().navigation).toBe(navigation);
    expect(core.contexts()).toBe(1);
  });

  it('refuses a second changing call while one runs, and keeps the failure of the latest', async () => {
    const { core, local } = service();
    const scoped = local.scope('local', 1);
    await flush();
    core.last('plugin_local_scope').resolve([plugin('a')]);
    await scoped;
    const enabling = local.enable('a', false);
    expect(await failure(local.remove('a'))).toBe('plugin_local_scope_expired');
    await flush();
    core.last('plugin_local_enable').reject(new Error('plugin_local_storage'));
    expect(await failure(enabling)).toBe('plugin_local_storage');
    expect(local.getSnapshot()).toMatchObject({ busy: false, error: 'plugin_local_storage' });
    // The failure makes the service fetch the context token again.
    void local.refresh();
    await flush();
    expect(core.last('plugin_local_list').args).toEqual({ workspaceEpoch: 1, context: 'ctx2' });
  });

  it('drops a list answered after the owner changed; the snapshot shows the new scope', async () => {
    const { core, local } = service();
    const first = local.scope('alice', 1);
    await flush();
    core.last('plugin_local_scope').resolve([plugin('a')]);
    await first;
    const refreshing = local.refresh();
    await flush();
    const second = local.scope('bob', 2);
    await flush();
    core.last('plugin_local_scope').resolve([plugin('b')]);
    await second;
    core.last('plugin_local_list').resolve([plugin('stale')]);
    await refreshing;
    expect(local.getSnapshot().items.map((i) => i.manifest.id)).toEqual(['b']);
    expect(local.getSnapshot().scopeKey).toBe(2);
  });

  it('runs a command only on a running plugin that lists it, and wants it dispatched', async () => {
    const { core, local } = service();
    const scoped = local.scope('local', 1);
    await flush();
    core
      .last('plugin_local_scope')
      .resolve([
        plugin('a'),
        plugin('sleeping', { session: { ready: true, lifecycle: 'sleeping', info: { id: 'rt' } } }),
      ]);
    await scoped;
    const before = core.calls.length;
    expect(await failure(local.command('sleeping', 'ping'))).toBe('plugin_dev_command_denied');
    expect(await failure(local.command('a', 'unknown'))).toBe('plugin_dev_command_denied');
    expect(core.calls).toHaveLength(before);

    const refused = local.command('a', 'ping');
    await flush();
    expect(core.last('plugin_local_command').args).toMatchObject({
      id: 'rt-a',
      request: { apiVersion: 2, pluginId: 'a', version: '1.0.0', command: 'ping', args: {} },
    });
    core.last('plugin_local_command').resolve({ status: 'queued' });
    expect(await failure(refused)).toBe('plugin_dev_command_failed');
  });

  it('opens the official plugin first when its runtime is not ready; stopping suspends the old scope', async () => {
    const { core, local } = service();
    const scoped = local.scope('local', 3);
    await flush();
    core.last('plugin_local_scope').resolve([plugin('zarp.countdown', { session: null })]);
    await scoped;
    const opening = local.open('zarp.countdown');
    await flush();
    core.last('plugin_official_open').reject(new Error('plugin_official_unconfigured'));
    expect(await failure(opening)).toBe('plugin_official_unconfigured');
    expect(local.getSnapshot().selected).toBeNull();

    const again = local.open('zarp.countdown');
    await flush();
    core.last('plugin_official_open').resolve([plugin('zarp.countdown')]);
    await again;
    expect(local.getSnapshot().navigation).toEqual([{ id: 'zarp.countdown', label: 'ZARP.COUNTDOWN', active: true }]);

    local.stop();
    await flush();
    expect(core.last('plugin_local_suspend').args).toMatchObject({ workspaceEpoch: 3, lease: 'u1', generation: 1 });
    expect(local.getSnapshot().items).toEqual([]);
    expect(await failure(local.enable('zarp.countdown', true))).toBe('plugin_local_scope_expired');
  });
});
