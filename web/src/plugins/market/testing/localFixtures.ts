// Installed-plugin items and a fake core for the market's tests: the core's
// plugin commands answered over the fake shell, so calls go through the real
// invoke layer.
import type { FakeShell } from '../../../ipc/testing/fakeShell';
import type { LocalPlugin } from '../../localService';
import type { DesktopCard } from '../localPlugins';

export function countdown(overrides: Partial<LocalPlugin> = {}, card?: Partial<DesktopCard>): LocalPlugin {
  const desktop = {
    surface: 'desktop',
    title: 'Countdown',
    text: 'Tea is ready soon',
    deadline: null as number | null,
    actions: [{ command: 'stop', label: 'Stop' }],
    ...card,
  };
  return {
    manifest: {
      id: 'zarp.countdown',
      version: '1.0.0',
      permissions: ['storage', 'ui.desktop'],
      commands: ['start', 'stop'],
      contributions: [
        { id: 'card', surface: 'desktop', component: 'card', commands: ['start', 'stop'] },
        { id: 'main', surface: 'page', component: 'countdown', permission: 'ui.desktop', commands: [] },
      ],
    },
    digest: 'a'.repeat(64),
    enabled: true,
    grants: ['storage', 'ui.desktop'],
    session: {
      info: { id: 'runtime-1', pluginId: 'zarp.countdown', version: '1.0.0' },
      lifecycle: 'running',
      failure: null,
      ready: true,
      projections: { desktop },
    },
    previousVersion: null,
    ...overrides,
  };
}

export function devPlugin(id: string, overrides: Partial<LocalPlugin> = {}): LocalPlugin {
  return {
    manifest: { id, version: '0.0.0-dev', permissions: [], commands: [], contributions: [] },
    digest: 'b'.repeat(64),
    enabled: true,
    grants: [],
    session: null,
    previousVersion: null,
    ...overrides,
  };
}

/** A promise and the hands that settle it, for answers that arrive later. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

/** The core's scope, list and context answered with `items`; counts token requests. */
export function answerScope(shell: FakeShell, items: () => LocalPlugin[]) {
  let contexts = 0;
  shell.handle('plugin_local_context', () => ({ resolve: `token-${++contexts}` }));
  shell.handle('plugin_local_scope', () => ({ resolve: items() }));
  shell.handle('plugin_local_list', () => ({ resolve: items() }));
  return { contexts: () => contexts };
}

export const callsOf = (shell: FakeShell, cmd: string) => shell.calls.filter((c) => c.cmd === cmd);
