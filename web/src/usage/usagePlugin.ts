// The usage plugin "zarp.usage": its manifest, its one command "rules" (the
// category rules kept in its storage), the grant test whose answer is the
// tracker's `enabled` flag, and its install and removal steps.
import {
  installBuiltInPlugin,
  pluginGranted,
  pluginRecord,
  registerBuiltInPlugin,
  removeBuiltInPlugin,
  runPluginCommand,
  type PluginContext,
} from '../plugins/host';
import type { WorkspaceState } from '../workspace/state';
import type { WorkspaceStore } from '../workspace/store';
import { readRules, ruleKeys, type CategoryRules } from './categories';
import type { UsageService } from './usageService';

export const USAGE_PLUGIN_ID = 'zarp.usage';
export const USAGE_PERMISSION = 'usage.track';

export const usageManifest = {
  id: USAGE_PLUGIN_ID,
  version: '1.0.0',
  apiVersion: 2,
  runtime: { kind: 'bundled', entry: USAGE_PLUGIN_ID },
  hostApi: { min: 2, max: 2 },
  platforms: ['desktop'],
  desktopPlatforms: ['macos'],
  permissions: ['storage', USAGE_PERMISSION],
  optionalPermissions: [],
  commands: ['rules'],
  contributions: [{ id: 'page', surface: 'page', component: 'usage', commands: ['rules'] }],
} as const;

function execute(ctx: PluginContext, command: string, args: Record<string, unknown>): void {
  if (command !== 'rules') throw new Error('plugin_invalid_command');
  const { rules } = args;
  if (rules === null) {
    ctx.write('rules', null);
    return;
  }
  if (typeof rules !== 'object' || Array.isArray(rules) || rules === undefined)
    throw new Error('plugin_invalid_command');
  const read = readRules(rules);
  ctx.write('rules', Object.fromEntries(ruleKeys.map((key) => [key, read[key]])));
}

registerBuiltInPlugin({ manifest: usageManifest, execute, installedByDefault: false });

/** Installed, enabled, all permissions granted and "usage.track" among them: the tracker's `enabled`. */
export function usageGranted(state: WorkspaceState): boolean {
  return pluginGranted(state, USAGE_PLUGIN_ID, USAGE_PERMISSION);
}

export function usageInstalled(state: WorkspaceState): boolean {
  return pluginRecord(state, USAGE_PLUGIN_ID) !== undefined;
}

export function usageRules(state: WorkspaceState): CategoryRules {
  return readRules(pluginRecord(state, USAGE_PLUGIN_ID)?.storage.rules);
}

/** Saves the rules (null: back to the defaults). */
export function saveUsageRules(store: WorkspaceStore, rules: CategoryRules | null): void {
  runPluginCommand(store, USAGE_PLUGIN_ID, 'rules', { rules });
}

/** Installing counts as agreement on this computer. */
export async function installUsagePlugin(store: WorkspaceStore, service: UsageService): Promise<void> {
  installBuiltInPlugin(store, USAGE_PLUGIN_ID);
  await service.configure({ enabled: usageGranted(store.getState()), allowed: true });
}

/** Removing stops recording everywhere in this scope; the records go only when asked. */
export async function removeUsagePlugin(
  store: WorkspaceStore,
  service: UsageService,
  deleteData: boolean,
): Promise<void> {
  removeBuiltInPlugin(store, USAGE_PLUGIN_ID);
  await service.configure({ enabled: false, allowed: false, paused: false, titles: false, sites: false });
  if (deleteData) await service.clear();
}
