// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createWorkspace } from '../workspace/workspace';
import { createPluginApi } from './api';
import { startPluginWiring } from './desktopWiring';
import { installPlugin } from './host';
import { createLocalPluginService } from './localService';
import type { NativeService } from './nativeServices';

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

function wiring(desktop: boolean) {
  const workspace = createWorkspace();
  workspace.store.setState({ owner: 'local' });
  const commands: [string, Record<string, unknown> | undefined][] = [];
  const invoke = (command: string, args?: Record<string, unknown>) => {
    commands.push([command, args]);
    return Promise.resolve(command === 'plugin_local_context' ? 'ctx' : []);
  };
  const handlers = new Map<string, (event: { payload: unknown }) => void>();
  const quiet: NativeService = {
    available: true,
    configure: () => Promise.resolve(null),
    clear: () => Promise.resolve(null),
  };
  const stop = startPluginWiring({
    workspace,
    desktop,
    local: createLocalPluginService({ invoke }),
    services: { usage: quiet, clipboard: quiet, screenCat: quiet },
    invoke,
    listen: (event, handler) => {
      handlers.set(event, handler);
      return Promise.resolve(() => handlers.delete(event));
    },
    storage: localStorage,
    locale: () => 'en',
  });
  const sent = (command: string) => commands.filter(([c]) => c === command).map(([, args]) => args);
  return { workspace, stop, sent, handlers };
}

describe('the plugin wiring', () => {
  it('in the desktop program scopes each owner, refreshes every second, answers the screen cat and stops once', async () => {
    const { workspace, stop, sent, handlers } = wiring(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(sent('plugin_local_scope')).toMatchObject([{ owner: 'local', workspaceEpoch: 0 }]);
    await vi.advanceTimersByTimeAsync(2_000);
    expect(sent('plugin_local_list')).toHaveLength(2);
    workspace.store.setState({ owner: 'account-1' });
    await vi.advanceTimersByTimeAsync(0);
    expect(sent('plugin_local_scope').at(-1)).toMatchObject({ owner: 'account-1', workspaceEpoch: 1, generation: 2 });

    const { store } = workspace;
    store.setState({
      plugins: installPlugin(store.getState().plugins, 'zarp.screen-cat', ['screen.read'], 'macos', 0),
    });
    handlers.get('screen-cat-action')!({
      payload: { requestId: 'r1', action: 'create', items: [{ kind: 'task', title: 'Reply to Ann' }] },
    });
    expect(sent('screen_cat_ack')).toMatchObject([
      { ack: { requestId: 'r1', error: null, ids: [expect.stringMatching(/^task:/)] } },
    ]);
    expect(store.getState().tasks.map((t) => t.title)).toEqual(['Reply to Ann']);

    stop();
    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(sent('plugin_local_suspend')).toHaveLength(1);
    expect(handlers.has('screen-cat-action')).toBe(false);
    const lists = sent('plugin_local_list').length;
    await vi.advanceTimersByTimeAsync(3_000);
    expect(sent('plugin_local_list')).toHaveLength(lists);
  });

  it('outside it completes due timers every second and calls no core', async () => {
    const { workspace, stop, sent } = wiring(false);
    const { store } = workspace;
    createPluginApi({ store }).runPluginCommand('zarp.pomodoro', 'start', { minutes: 1 });
    await vi.advanceTimersByTimeAsync(61_000);
    expect(store.getState().plugins.focusRecords).toMatchObject([{ outcome: 'completed' }]);
    expect(sent('plugin_local_scope')).toEqual([]);
    stop();
  });
});
