import { describe, expect, it } from 'vitest';
import { createWorkspaceStore } from '../workspace/store';
import { defaultRules } from './categories';
import {
  installUsagePlugin,
  removeUsagePlugin,
  saveUsageRules,
  USAGE_PLUGIN_ID,
  usageGranted,
  usageRules,
} from './usagePlugin';
import type { UsageConfig, UsageService, UsageStatus } from './usageService';
import { followUsageTracker } from './usageTracker';

function recordingService() {
  const calls: (UsageConfig | 'clear')[] = [];
  const status = {} as UsageStatus;
  const service: UsageService = {
    available: true,
    status: () => Promise.resolve(status),
    configure: (config) => {
      calls.push(config);
      return Promise.resolve(status);
    },
    summary: () => Promise.reject(new Error('unused')),
    timeline: () => Promise.reject(new Error('unused')),
    clear: () => {
      calls.push('clear');
      return Promise.resolve(null);
    },
  };
  return { calls, service };
}

describe('the usage plugin', () => {
  it('is not installed in a new workspace; installing grants it and counts as agreement', async () => {
    const store = createWorkspaceStore();
    const { calls, service } = recordingService();
    expect(usageGranted(store.getState())).toBe(false);
    expect(() => saveUsageRules(store, null)).toThrow('plugin_not_installed');
    await installUsagePlugin(store, service, 'macos');
    expect(usageGranted(store.getState())).toBe(true);
    expect(calls).toEqual([{ enabled: true, allowed: true }]);

    await removeUsagePlugin(store, service, true);
    expect(usageGranted(store.getState())).toBe(false);
    expect(calls.slice(1)).toEqual([
      { enabled: false, allowed: false, paused: false, titles: false, sites: false },
      'clear',
    ]);
  });

  it('is granted only with "usage.track" and while enabled', async () => {
    const store = createWorkspaceStore();
    await installUsagePlugin(store, recordingService().service, 'macos');
    const plugins = store.getState().plugins;
    const installation = plugins.installations[USAGE_PLUGIN_ID];
    const withInstallation = (changed: Partial<typeof installation>) =>
      store.setState({
        plugins: {
          ...plugins,
          installations: { ...plugins.installations, [USAGE_PLUGIN_ID]: { ...installation, ...changed } },
        },
      });
    withInstallation({ grants: ['storage'] });
    expect(usageGranted(store.getState())).toBe(false);
    withInstallation({ enabled: false });
    expect(usageGranted(store.getState())).toBe(false);
    expect(() => saveUsageRules(store, null)).toThrow('plugin_disabled');
  });

  it('keeps the rules in its storage: an object is read, null restores the defaults', async () => {
    const store = createWorkspaceStore();
    await installUsagePlugin(store, recordingService().service, 'macos');
    saveUsageRules(store, { ...defaultRules, dev: 'Emacs' });
    expect(usageRules(store.getState()).dev).toBe('Emacs');
    saveUsageRules(store, null);
    expect(usageRules(store.getState())).toEqual(defaultRules);
  });
});

describe('keeping the tracker in step', () => {
  it('sends the grant at start, on plugin changes and focus, and false at the end', async () => {
    const store = createWorkspaceStore();
    const { calls, service } = recordingService();
    const target = new EventTarget();
    const stop = followUsageTracker(store, service, target);
    expect(calls).toEqual([{ enabled: false }]);
    store.setState({ board: 'other' }); // not the plugins: nothing sent
    expect(calls).toHaveLength(1);
    await installUsagePlugin(store, service, 'macos');
    expect(calls.slice(1)).toEqual([{ enabled: true }, { enabled: true, allowed: true }]);
    target.dispatchEvent(new Event('focus'));
    expect(calls[3]).toEqual({ enabled: true });
    stop();
    expect(calls[4]).toEqual({ enabled: false });
    target.dispatchEvent(new Event('focus'));
    expect(calls).toHaveLength(5);
  });
});
