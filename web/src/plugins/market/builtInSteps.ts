// Installing and uninstalling a built-in plugin from the market or the
// settings: the host change, stored at once, then the native side of the
// plugins that have one (usage tracking switches its recorder on or off).
// A refusal of the host is thrown before anything is stored; a failure of the
// native step comes back as the rejected promise.
import type { WorkspaceStore } from '../../workspace/store';
import { installUsagePlugin, removeUsagePlugin, USAGE_PLUGIN_ID } from '../../usage/usagePlugin';
import { usageService } from '../../usage/usageService';
import { createPluginApi } from '../api';
import { installPlugin } from '../host';
import type { PluginPlatform } from '../types';

export function installBuiltIn(
  store: WorkspaceStore,
  platform: PluginPlatform,
  pluginId: string,
  grants: readonly string[],
  aiEnabled = false,
): Promise<void> {
  if (pluginId === USAGE_PLUGIN_ID) {
    // The host's own check, on a copy: a refusal leaves the workspace as it is.
    installPlugin(store.getState().plugins, pluginId, grants, platform, Date.now(), aiEnabled);
    return installUsagePlugin(store, usageService(), platform);
  }
  createPluginApi({ store, platform }).installPlugin(pluginId, grants, aiEnabled);
  return Promise.resolve();
}

export function uninstallBuiltIn(store: WorkspaceStore, pluginId: string, erase: boolean): Promise<void> {
  if (pluginId === USAGE_PLUGIN_ID) return removeUsagePlugin(store, usageService(), erase);
  createPluginApi({ store }).uninstallPlugin(pluginId, erase);
  return Promise.resolve();
}
