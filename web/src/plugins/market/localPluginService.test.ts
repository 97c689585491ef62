import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../../ipc/testing/fakeShell';
import { createWorkspaceStore } from '../../workspace/store';
import { workspaceScope } from '../../workspace/scope';
import { followLocalPlugins } from './followLocalPlugins';
import { createLocalPluginService, type LocalPluginService } from './localPluginService';
import { answerScope, callsOf, countdown, deferred, devPlugin } from './testing/localFixtures';
import type { InstalledPlugin } from './localPlugins';

let shell: FakeShell;
let service: LocalPluginService;
let uuids = 0;

beforeEach(() => {
  shell = installFakeShell();
  uuids = 0;
  service = createLocalPluginService({ now: () => 5_000, uuid: () => `uuid-${++uuids}` });
  service.start();
});
afterEach(() => shell.uninstall());

describe('the local plugin service', () => {
  it('opens a scope with a new lease and generation, fills the list and builds the navigation', async () => {
    const hidden = devPlugin('dev.hidden', {
      manifest: {
        id: 'dev.hidden',
        version: '0.0.0-dev',
        contributions: [{ id: 'p', surface: 'page', component: 'x', permission: 'ui.page' }],
      },
    });
    const core = answerScope(shell, () => [countdown(), devPlugin('dev.plain'), hidden]);
    await service.scope('alice', 3);
    await service.scope('alice', 4);

    expect(callsOf(shell, 'plugin_local_scope').map((c) => c.args)).toEqual([
      { owner: 'alice', workspaceEpoch: 3, lease: 'uuid-1', context: 'token-1', generation: 1 },
      { owner: 'alice', workspaceEpoch: 4, lease: 'uuid-2', context: 'token-1', generation: 2 },
    ]);
    expect(core.contexts()).toBe(1);
    const snap = service.getSnapshot();
    expect(snap).toMatchObject({ busy: false, error: null, scopeKey: 2, updatedAt: 5_000 });
    expect(snap.items.map((i) => i.manifest.id)).toEqual(['zarp.countdown', 'dev.plain', 'dev.hidden']);
    // Only enabled items with a granted page, named by their desktop card.
    expect(snap.navigation).toEqual([{ id: 'zarp.countdown', label: 'Countdown', active: false }]);

    const before = service.getSnapshot().navigation;
    await service.refresh();
    expect(service.getSnapshot().navigation).toBe(before);
    service.select('zarp.countdown');
    expect(service.getSnapshot().navigation).toEqual([{ id: 'zarp.countdown', label: 'Countdown', active: true }]);
  });

  it('refuses a second changing call while one runs, and every call without a scope', async () => {
    answerScope(shell, () => [devPlugin('dev.a')]);
    await expect(service.enable('dev.a', false)).rejects.toThrow('plugin_local_scope_expired');
    await service.scope('alice', 0);

    const answer = deferred<InstalledPlugin[]>();
    shell.handle('plugin_local_enable', async () => ({ resolve: await answer.promise }));
    const first = service.enable('dev.a', false);
    await expect(service.remove('dev.a')).rejects.toThrow('plugin_local_scope_expired');
    expect(service.getSnapshot().busy).toBe(true);
    answer.resolve([devPlugin('dev.a', { enabled: false })]);
    await first;
    expect(service.getSnapshot()).toMatchObject({ busy: false, error: null });
    expect(service.getSnapshot().items[0].enabled).toBe(false);
    expect(callsOf(shell, 'plugin_local_remove')).toHaveLength(0);
  });

  it('drops a list answer that arrives after the owner changed', async () => {
    let owner = 'alice';
    answerScope(shell, () => [devPlugin(`dev.${owner}`)]);
    await service.scope('alice', 0);
    const late = deferred<InstalledPlugin[]>();
    shell.handle('plugin_local_list', async () => ({ resolve: await late.promise }));
    const refresh = service.refresh();
    owner = 'bob';
    await service.scope('bob', 1);
    late.resolve([devPlugin('dev.alice-late')]);
    await refresh;
    expect(service.getSnapshot().items.map((i) => i.manifest.id)).toEqual(['dev.bob']);
    expect(service.getSnapshot().scopeKey).toBe(2);
  });

  it('keeps the failure of the latest call, asks for a new context token after it, and stops refreshing on dev_unavailable', async () => {
    const core = answerScope(shell, () => [devPlugin('dev.a')]);
    await service.scope('alice', 0);
    shell.handle('plugin_local_enable', () => ({ reject: 'plugin_dev_unavailable' }));
    await expect(service.enable('dev.a', true)).rejects.toThrow('plugin_dev_unavailable');
    expect(service.getSnapshot()).toMatchObject({ busy: false, error: 'plugin_dev_unavailable' });

    await service.refresh();
    expect(callsOf(shell, 'plugin_local_list')).toHaveLength(0);

    shell.handle('plugin_local_remove', () => ({ resolve: [] }));
    await service.remove('dev.a');
    expect(core.contexts()).toBe(2);
    expect(service.getSnapshot().error).toBeNull();
  });

  it('runs a card command only on a running runtime and only when the core dispatched it', async () => {
    const stopped = countdown({ session: { ...countdown().session!, lifecycle: 'blocked', failure: 'cpu_limit' } });
    let items = [stopped];
    answerScope(shell, () => items);
    await service.scope('alice', 0);
    await expect(service.command('zarp.countdown', 'stop')).rejects.toThrow('plugin_dev_command_denied');
    expect(callsOf(shell, 'plugin_local_command')).toHaveLength(0);

    items = [countdown()];
    await service.refresh();
    await expect(service.command('zarp.countdown', 'launch')).rejects.toThrow('plugin_dev_command_denied');

    shell.handle('plugin_local_command', () => ({ resolve: { status: 'rejected' } }));
    await expect(service.command('zarp.countdown', 'stop')).rejects.toThrow('plugin_dev_command_failed');
    shell.handle('plugin_local_command', () => ({ resolve: { status: 'dispatched' } }));
    await service.command('zarp.countdown', 'stop');
    expect(callsOf(shell, 'plugin_local_command').at(-1)?.args).toEqual({
      id: 'runtime-1',
      request: {
        apiVersion: 2,
        requestId: expect.stringMatching(/^uuid-/),
        pluginId: 'zarp.countdown',
        version: '1.0.0',
        command: 'stop',
        args: {},
      },
      workspaceEpoch: 0,
      context: 'token-1',
    });
  });

  it('starts the official countdown before selecting it, and selects nothing when that fails', async () => {
    const cold = countdown({ session: null });
    answerScope(shell, () => [cold]);
    await service.scope('alice', 0);
    shell.handle('plugin_official_open', () => ({ reject: 'plugin_official_health_failed' }));
    await expect(service.open('zarp.countdown')).rejects.toThrow('plugin_official_health_failed');
    expect(service.getSnapshot().selected).toBeNull();

    shell.handle('plugin_official_open', () => ({ resolve: [countdown()] }));
    await service.open('zarp.countdown');
    expect(service.getSnapshot().selected).toBe('zarp.countdown');
    await service.open('zarp.countdown');
    expect(callsOf(shell, 'plugin_official_open')).toHaveLength(2);

    shell.handle('plugin_local_remove', () => ({ resolve: [] }));
    await service.remove('zarp.countdown');
    expect(service.getSnapshot()).toMatchObject({ selected: null, items: [], navigation: [] });
  });
});

describe('following the workspace', () => {
  it('scopes the bound owner, again at an owner change, refreshes each second and suspends at the end', async () => {
    answerScope(shell, () => []);
    shell.handle('plugin_local_suspend', () => ({ resolve: null }));
    const store = createWorkspaceStore();
    const scope = workspaceScope(store);
    let tick: () => void = () => undefined;
    const timers = {
      setInterval: ((fn: () => void) => {
        tick = fn;
        return 1;
      }) as unknown as typeof setInterval,
      clearInterval: (() => undefined) as typeof clearInterval,
    };
    const stop = followLocalPlugins({ store, scope }, service, timers);
    expect(callsOf(shell, 'plugin_local_scope')).toHaveLength(0);
    store.setState({ owner: 'alice' });
    store.setState({ owner: 'alice', tasks: [] });
    store.setState({ owner: 'bob' });
    await new Promise((r) => setTimeout(r, 0));
    expect(callsOf(shell, 'plugin_local_scope').map((c) => [c.args.owner, c.args.workspaceEpoch])).toEqual([
      ['alice', 0],
      ['bob', 1],
    ]);
    tick();
    await new Promise((r) => setTimeout(r, 0));
    expect(callsOf(shell, 'plugin_local_list')).toHaveLength(1);
    stop();
    stop();
    await new Promise((r) => setTimeout(r, 0));
    expect(callsOf(shell, 'plugin_local_suspend').map((c) => c.args)).toEqual([
      { workspaceEpoch: 1, lease: 'uuid-2', context: 'token-1', generation: 2 },
    ]);
    expect(service.getSnapshot().items).toEqual([]);
  });
});
