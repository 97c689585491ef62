// The usage plugin "zarp.usage" as the usage page and settings use it: the
// grant test whose answer is the tracker's `enabled` flag, the category rules
// kept in its data, and its install and removal steps. The plugin itself is
// defined with the other built-in plugins (plugins/builtin/usage.ts).
import { createPluginApi, currentPluginPlatform } from '../plugins/api';
import { USAGE_PERMISSION, USAGE_PLUGIN_ID } from '../plugins/builtin/usage';
import { isPluginActive, pluginData } from '../plugins/host';
import { activateNativePlugin, deactivateNativePlugin, type NativeServices } from '../plugins/nativeServices';
import type { PluginPlatform } from '../plugins/types';
import type { WorkspaceState } from '../workspace/state';
import type { WorkspaceStore } from '../workspace/store';
import { readRules, type CategoryRules } from './categories';
import type { UsageService } from './usageService';

export { USAGE_PERMISSION, USAGE_PLUGIN_ID };

/** Installed, enabled, all permissions granted and "usage.track" among them: the tracker's `enabled`. */
export function usageGranted(state: WorkspaceState): boolean {
  return isPluginActive(state.plugins, USAGE_PLUGIN_ID, USAGE_PERMISSION);
}

export function usageInstalled(state: WorkspaceState): boolean {
  return USAGE_PLUGIN_ID in state.plugins.installations;
}

export function usageRules(state: WorkspaceState): CategoryRules {
  return readRules(pluginData(state.plugins, USAGE_PLUGIN_ID).rules);
}

/** Saves the rules (null: back to the defaults). */
export function saveUsageRules(store: WorkspaceStore, rules: CategoryRules | null): void {
  createPluginApi({ store }).runPluginCommand(USAGE_PLUGIN_ID, 'rules', { rules });
}

/** The usage service where the host's switching asks for the native services. */
function usageOnly(service: UsageService): NativeServices {
  const unused = { available: false, configure: () => Promise.resolve(null), clear: () => Promise.resolve(null) };
  return { usage: service, clipboard: unused, screenCat: unused };
}

/** Installing counts as agreement on this computer. */
export async function installUsagePlugin(
  store: WorkspaceStore,
  service: UsageService,
  platform: PluginPlatform = currentPluginPlatform(),
): Promise<void> {
  createPluginApi({ store, platform }).installPlugin(USAGE_PLUGIN_ID, ['storage', USAGE_PERMISSION]);
  await activateNativePlugin(store.getState().plugins, USAGE_PLUGIN_ID, usageOnly(service));
}

/** Removing stops recording everywhere in this scope; the records go only when asked. */
export async function removeUsagePlugin(
  store: WorkspaceStore,
  service: UsageService,
  deleteData: boolean,
): Promise<void> {
  createPluginApi({ store }).uninstallPlugin(USAGE_PLUGIN_ID, deleteData);
  await deactivateNativePlugin(USAGE_PLUGIN_ID, deleteData, usageOnly(service));
}
