import { describe, expect, it } from 'vitest';
import { createWorkspaceStore } from '../workspace/store';
import { installPlugin, setPluginEnabled } from './host';
import {
  activateNativePlugin,
  clipboardService,
  deactivateNativePlugin,
  followNativePlugin,
  screenCatService,
  type NativeService,
  type NativeServiceConfig,
} from './nativeServices';

function recorder(name: string, calls: string[]): NativeService {
  return {
    available: true,
    configure: (config: NativeServiceConfig) => {
      calls.push(`${name} ${JSON.stringify(config)}`);
      return Promise.resolve(null);
    },
    clear: () => {
      calls.push(`${name} clear`);
      return Promise.resolve(null);
    },
  };
}

describe('the native services of built-in plugins', () => {
  it('outside the desktop program fail as an unsupported capability', async () => {
    await expect(clipboardService(false).configure({ enabled: true })).rejects.toMatchObject({
      code: 'SYSTEM_CAPABILITY_UNSUPPORTED',
      message: 'Unsupported system capability: clipboard',
    });
    await expect(screenCatService(false).configure({ enabled: true })).rejects.toThrow(
      'Unsupported system capability: screen-cat',
    );
  });

  it('switch on after an install, off after an uninstall, and clear only what erasing asks for', async () => {
    const calls: string[] = [];
    const services = {
      usage: recorder('usage', calls),
      clipboard: recorder('clipboard', calls),
      screenCat: recorder('cat', calls),
    };
    const state = installPlugin(
      installPlugin(createWorkspaceStore().getState().plugins, 'zarp.clipboard', ['clipboard.read'], 'macos', 0),
      'zarp.screen-cat',
      ['screen.read'],
      'macos',
      0,
    );
    await activateNativePlugin(state, 'zarp.clipboard', services);
    await activateNativePlugin(setPluginEnabled(state, 'zarp.screen-cat', false, 1), 'zarp.screen-cat', services);
    await deactivateNativePlugin('zarp.clipboard', true, services);
    await deactivateNativePlugin('zarp.usage', true, services);
    await deactivateNativePlugin('zarp.screen-cat', true, services);
    await activateNativePlugin(state, 'zarp.pomodoro', services);
    expect(calls).toEqual([
      'clipboard {"enabled":true,"allowed":true}',
      'cat {"enabled":false,"allowed":true}',
      'clipboard {"enabled":false,"allowed":false}',
      'clipboard clear',
      'usage {"enabled":false,"allowed":false,"paused":false,"titles":false,"sites":false}',
      'usage clear',
      'cat {"enabled":false,"allowed":false}',
    ]);
  });

  it('keep the screen cat in step with the plugin, without following window focus', () => {
    const calls: string[] = [];
    const store = createWorkspaceStore();
    const target = new EventTarget();
    const stop = followNativePlugin(store, 'zarp.screen-cat', recorder('cat', calls), target);
    store.setState({
      plugins: installPlugin(store.getState().plugins, 'zarp.screen-cat', ['screen.read'], 'macos', 0),
    });
    target.dispatchEvent(new Event('focus'));
    stop();
    expect(calls).toEqual(['cat {"enabled":false}', 'cat {"enabled":true}', 'cat {"enabled":false}']);
  });
});
