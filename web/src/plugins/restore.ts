// Reading the stored plugin state when a workspace is loaded, and the form
// written back when it is saved. What this front end cannot read (a newer
// schema, plugins it does not know) is kept aside and written back as it was.
import { defaultPluginState } from './host';
import { isLegacyPlugins, migrateLegacyPlugins } from './migration';
import { builtInPlugin } from './registry';
import type {
  FocusRecordEntry,
  LifecycleEntry,
  PluginInstallation,
  PluginOperation,
  PluginPermission,
  PluginState,
} from './types';
import { isPlainObject } from './values';

function restoreInstallation(id: string, stored: unknown): PluginInstallation | null {
  const plugin = builtInPlugin(id)!;
  if (!isPlainObject(stored) || typeof stored.version !== 'string' || !Array.isArray(stored.grants)) return null;
  const { manifest } = plugin;
  const allowed: readonly unknown[] = [...manifest.permissions, ...manifest.optionalPermissions];
  const grants = [...new Set(stored.grants.filter((g) => allowed.includes(g)))] as PluginPermission[];
  const enabled =
    stored.enabled === true &&
    stored.version === manifest.version &&
    manifest.permissions.every((p) => grants.includes(p));
  return {
    version: stored.version,
    enabled,
    grants,
    installedAt: typeof stored.installedAt === 'number' && Number.isFinite(stored.installedAt) ? stored.installedAt : 0,
    aiEnabled: stored.aiEnabled === true,
  };
}

const objects = <T>(v: unknown, keep: (x: Record<string, unknown>) => boolean = () => true): T[] =>
  Array.isArray(v) ? (v.filter((x) => isPlainObject(x) && keep(x)) as T[]) : [];

/** The normalised plugin state of a loaded workspace. */
export function restorePlugins(stored: unknown, now: number = Date.now()): PluginState {
  const value = isLegacyPlugins(stored) ? migrateLegacyPlugins(stored) : stored;
  if (isPlainObject(value) && typeof value.schemaVersion === 'number' && value.schemaVersion > 1)
    return { ...defaultPluginState(), preserved: { workspace: value } };
  if (!isPlainObject(value) || value.schemaVersion !== 1) return defaultPluginState();

  const data: PluginState['data'] = {};
  if (isPlainObject(value.data))
    for (const [id, values] of Object.entries(value.data)) if (isPlainObject(values)) data[id] = values;
  const focusRecords = objects<FocusRecordEntry>(
    value.focusRecords,
    (r) => typeof r.id === 'string' && typeof r.pluginId === 'string',
  );
  const operations = objects<PluginOperation>(
    value.operations,
    (o) => typeof o.id === 'string' && typeof o.pluginId === 'string' && Array.isArray(o.changes),
  );
  const lifecycle = objects<LifecycleEntry>(value.lifecycle, (e) => typeof e.pluginId === 'string');

  const stored_ = isPlainObject(value.installations) ? value.installations : {};
  const installations: Record<string, PluginInstallation> = {};
  const unknown: Record<string, unknown> = {};
  const defaults = defaultPluginState().installations;
  for (const [id, installation] of Object.entries(defaults)) {
    const uninstalled = lifecycle.some((e) => e.pluginId === id && e.action === 'uninstall');
    if (!(id in stored_) && !uninstalled) installations[id] = installation;
  }
  for (const [id, entry] of Object.entries(stored_)) {
    if (!builtInPlugin(id)) {
      unknown[id] = entry;
      continue;
    }
    const installation = restoreInstallation(id, entry);
    if (!installation) continue;
    installations[id] = installation;
    if (!installation.enabled && data[id]) data[id] = builtInPlugin(id)!.suspend(data[id], now);
  }
  const state: PluginState = { schemaVersion: 1, installations, data, focusRecords, operations, lifecycle };
  if (Object.keys(unknown).length > 0) state.preserved = { installations: unknown };
  return state;
}

const saved = new WeakMap<PluginState, unknown>();

/** The value to store: the state, or what was kept aside merged back in; one result per state object. */
export function pluginsForSave(state: PluginState): unknown {
  if (!state.preserved) return state;
  let value = saved.get(state);
  if (value === undefined) {
    const { preserved, ...rest } = state;
    value =
      'workspace' in preserved
        ? preserved.workspace
        : { ...rest, installations: { ...preserved.installations, ...rest.installations } };
    saved.set(state, value);
  }
  return value;
}
