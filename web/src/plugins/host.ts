// The built-in plugin host: pure functions over the workspace's plugin state.
// Each returns a new state, or the very same object when nothing changed, so
// the store sees no change and nothing is saved; failures are errors whose
// message is the code, and leave the state as it was.
import { builtInPlugin, executeHostCommand, BUILT_IN_PLUGINS } from './registry';
import type {
  BuiltInPlugin,
  CalendarTarget,
  FocusChange,
  FocusRecordEntry,
  LifecycleEntry,
  PluginContext,
  PluginInstallation,
  PluginManifest,
  PluginOperation,
  PluginPermission,
  PluginPlatform,
  PluginState,
  StorageChange,
} from './types';
import { PLUGIN_API_VERSION } from './types';
import { cloneJson, deepEqual } from './values';

export const PLUGIN_NOT_INSTALLED = 'plugin_not_installed';
export const PLUGIN_DISABLED = 'plugin_disabled';
export const PLUGIN_INCOMPATIBLE = 'plugin_incompatible';
export const PLUGIN_PERMISSION_DENIED = 'plugin_permission_denied';
export const PLUGIN_TARGET_MISSING = 'plugin_target_missing';
export const PLUGIN_REQUEST_EXPIRED = 'plugin_request_expired';
export const PLUGIN_ASYNC_NOT_SUPPORTED = 'plugin_async_not_supported';
export const PLUGIN_HISTORY_MISSING = 'plugin_history_missing';
export const PLUGIN_HISTORY_NOT_REVERSIBLE = 'plugin_history_not_reversible';
export const PLUGIN_HISTORY_CONFLICT = 'plugin_history_conflict';
const PLUGIN_INVALID_COMMAND = 'plugin_invalid_command';

/** Storage keys whose changes are the state of the moment, never undone. */
const MOMENTARY_KEYS: readonly string[] = ['timer', 'lastResult'];
const STORAGE_KEY = /^[A-Za-z][A-Za-z0-9_.-]{0,63}$/;

function fail(code: string): never {
  throw new Error(code);
}

// ---- default state ---------------------------------------------------------

const DEFAULT_INSTALLS: readonly [string, PluginPermission[]][] = [
  ['zarp.file-graph', []],
  ['timeline', ['storage']],
  ['zarp.pomodoro', ['storage', 'focus.record', 'calendar.read', 'menu-bar']],
];

function defaultInstallations(): Record<string, PluginInstallation> {
  return Object.fromEntries(
    DEFAULT_INSTALLS.map(([id, grants]) => [
      id,
      { version: '1.0.0', enabled: true, grants: [...grants], installedAt: 0, aiEnabled: false },
    ]),
  );
}

/** The plugin state of a new workspace. */
export function defaultPluginState(): PluginState {
  return {
    schemaVersion: 1,
    installations: defaultInstallations(),
    data: {},
    focusRecords: [],
    operations: [],
    lifecycle: [],
  };
}

// ---- questions -------------------------------------------------------------

const holdsRequired = (manifest: PluginManifest, grants: readonly string[]) =>
  manifest.permissions.every((p) => grants.includes(p));

/** Known, installed, enabled, at the manifest's version, every required permission (and `permission`) granted. */
export function isPluginActive(state: PluginState, pluginId: string, permission?: string): boolean {
  const plugin = builtInPlugin(pluginId);
  const installation = state.installations[pluginId];
  if (!plugin || !installation?.enabled || installation.version !== plugin.manifest.version) return false;
  if (!holdsRequired(plugin.manifest, installation.grants)) return false;
  return permission === undefined || installation.grants.includes(permission as PluginPermission);
}

/** The platforms a manifest runs on: "web" when listed, then its desktop systems when "desktop" is listed. */
function platformsOf(manifest: PluginManifest): string[] {
  const list: string[] = manifest.platforms.includes('web') ? ['web'] : [];
  if (manifest.platforms.includes('desktop'))
    list.push(...(manifest.desktopPlatforms ?? ['macos', 'windows', 'linux']));
  return list;
}

export function isPluginCompatible(manifest: PluginManifest, platform: PluginPlatform): boolean {
  if (platform === 'desktop') return manifest.platforms.includes('desktop');
  if (platform === 'unknown-desktop') return false;
  return platformsOf(manifest).includes(platform);
}

/** The plugin's stored values (empty when it has none). */
export function pluginData(state: PluginState, pluginId: string): Record<string, unknown> {
  return state.data[pluginId] ?? {};
}

// ---- installation ----------------------------------------------------------

function lifecycleEntry(
  pluginId: string,
  action: LifecycleEntry['action'],
  now: number,
  before: PluginInstallation | undefined,
  after: PluginInstallation | undefined,
): LifecycleEntry {
  const entry: LifecycleEntry = { id: crypto.randomUUID(), pluginId, action, createdAt: now };
  if (before) entry.before = before;
  if (after) entry.after = after;
  return entry;
}

/** Installs a plugin, or changes the permissions of an installed one. */
export function installPlugin(
  state: PluginState,
  pluginId: string,
  grants: readonly string[],
  platform: PluginPlatform,
  now: number,
  aiEnabled = false,
): PluginState {
  const plugin = builtInPlugin(pluginId);
  if (!plugin || plugin.manifest.apiVersion !== PLUGIN_API_VERSION || !isPluginCompatible(plugin.manifest, platform))
    fail(PLUGIN_INCOMPATIBLE);
  const { manifest } = plugin;
  const allowed: readonly string[] = [...manifest.permissions, ...manifest.optionalPermissions];
  if (!grants.every((g) => allowed.includes(g)) || !holdsRequired(manifest, grants)) fail(PLUGIN_PERMISSION_DENIED);
  if (platform === 'web' && grants.includes('menu-bar')) fail(PLUGIN_PERMISSION_DENIED);
  const before = state.installations[pluginId];
  const installation: PluginInstallation = {
    version: manifest.version,
    enabled: !before || before.version !== manifest.version ? true : before.enabled,
    grants: [...new Set(grants)] as PluginPermission[],
    installedAt: before?.installedAt ?? now,
    aiEnabled,
  };
  return {
    ...state,
    installations: { ...state.installations, [pluginId]: installation },
    data: state.data[pluginId] ? state.data : { ...state.data, [pluginId]: {} },
    lifecycle: [
      ...state.lifecycle,
      lifecycleEntry(pluginId, before ? 'permissions' : 'install', now, before, installation),
    ],
  };
}

export function setPluginEnabled(state: PluginState, pluginId: string, enabled: boolean, now: number): PluginState {
  const plugin = builtInPlugin(pluginId);
  const before = state.installations[pluginId];
  if (!plugin || !before) fail(PLUGIN_NOT_INSTALLED);
  if (enabled && (before.version !== plugin.manifest.version || !holdsRequired(plugin.manifest, before.grants)))
    fail(PLUGIN_PERMISSION_DENIED);
  if (before.enabled === enabled) return state;
  const after = { ...before, enabled };
  const data = enabled ? state.data : suspendedData(state, plugin, now);
  return {
    ...state,
    installations: { ...state.installations, [pluginId]: after },
    data,
    lifecycle: [...state.lifecycle, lifecycleEntry(pluginId, enabled ? 'enable' : 'disable', now, before, after)],
  };
}

function suspendedData(state: PluginState, plugin: BuiltInPlugin, now: number): PluginState['data'] {
  const id = plugin.manifest.id;
  const current = state.data[id];
  if (!current) return state.data;
  const suspended = plugin.suspend(current, now);
  return suspended === current ? state.data : { ...state.data, [id]: suspended };
}

/** Uninstalls a plugin; its data stays (a running timer paused) unless `erase`. */
export function uninstallPlugin(state: PluginState, pluginId: string, erase: boolean, now: number): PluginState {
  const plugin = builtInPlugin(pluginId);
  const before = state.installations[pluginId];
  if (!plugin || !before) fail(PLUGIN_NOT_INSTALLED);
  const installations = { ...state.installations };
  delete installations[pluginId];
  let data = suspendedData(state, plugin, now);
  let { focusRecords, operations } = state;
  if (erase) {
    data = { ...data };
    delete data[pluginId];
    focusRecords = focusRecords.filter((r) => r.pluginId !== pluginId);
    operations = operations.filter((o) => o.pluginId !== pluginId);
  }
  return {
    ...state,
    installations,
    data,
    focusRecords,
    operations,
    lifecycle: [...state.lifecycle, lifecycleEntry(pluginId, 'uninstall', now, before, undefined)],
  };
}

// ---- commands --------------------------------------------------------------

export interface CommandClock {
  now: number;
  id: () => string;
}

/**
 * Runs a plugin's command on a copy of the state. The context's functions
 * check the grants on every call and work only while `execute` runs; the
 * changes they made become one operation, or nothing when there were none.
 */
export function executePluginCommand(
  state: PluginState,
  pluginId: string,
  command: string,
  args: Record<string, unknown>,
  targets: readonly CalendarTarget[],
  clock: CommandClock,
  source: PluginOperation['source'] = 'user',
): PluginState {
  const plugin = builtInPlugin(pluginId);
  const installation = state.installations[pluginId];
  if (!plugin || !installation) fail(PLUGIN_NOT_INSTALLED);
  const { manifest } = plugin;
  if (!installation.enabled || installation.version !== manifest.version) fail(PLUGIN_DISABLED);
  if (!holdsRequired(manifest, installation.grants)) fail(PLUGIN_PERMISSION_DENIED);

  const data: Record<string, unknown> = cloneJson(pluginData(state, pluginId));
  const storage = new Map<string, StorageChange>();
  const focus: FocusChange[] = [];
  let live = true;
  const guard = (permission?: PluginPermission) => {
    if (!live) fail(PLUGIN_REQUEST_EXPIRED);
    if (permission && !installation.grants.includes(permission)) fail(PLUGIN_PERMISSION_DENIED);
  };
  const ctx: PluginContext = {
    now: () => (guard(), clock.now),
    id: () => (guard(), clock.id()),
    read: (key) => {
      guard('storage');
      return key in data ? cloneJson(data[key]) : null;
    },
    target: (id) => {
      guard('calendar.read');
      const target = targets.find((t) => t.id === id);
      return target ? cloneJson(target) : fail(PLUGIN_TARGET_MISSING);
    },
    write: (key, value) => {
      guard('storage');
      if (typeof key !== 'string' || !STORAGE_KEY.test(key)) fail(PLUGIN_INVALID_COMMAND);
      const stored = key in data ? data[key] : null;
      const next = value === undefined ? null : cloneJson(value);
      if (deepEqual(stored, next)) return;
      const change = storage.get(key);
      if (change) change.after = next;
      else
        storage.set(key, {
          kind: 'storage',
          key,
          before: stored,
          after: next,
          reversible: !MOMENTARY_KEYS.includes(key),
        });
      data[key] = next;
    },
    recordFocus: (record) => {
      guard('focus.record');
      const id = record?.id;
      if (typeof id !== 'string') fail(PLUGIN_INVALID_COMMAND);
      if (state.focusRecords.some((r) => r.id === id) || focus.some((c) => c.id === id)) return;
      focus.push({ kind: 'focus', id, before: null, after: { ...cloneJson(record), pluginId } });
    },
  };
  const request = {
    apiVersion: PLUGIN_API_VERSION,
    requestId: `command:${pluginId}:${clock.now}:${state.operations.length}`,
    pluginId,
    version: manifest.version,
    command,
    args,
  };
  let result: unknown;
  try {
    result = executeHostCommand(plugin, ctx, request);
  } finally {
    live = false;
  }
  if (typeof (result as { then?: unknown } | null)?.then === 'function') fail(PLUGIN_ASYNC_NOT_SUPPORTED);

  // A key written back to what it was is no change.
  const changes = [...storage.values()].filter((c) => !deepEqual(c.before, c.after));
  if (changes.length === 0 && focus.length === 0) return state;
  const operation: PluginOperation = {
    id: clock.id(),
    pluginId,
    version: manifest.version,
    command,
    source,
    createdAt: clock.now,
    status: 'applied',
    changes: [...changes, ...focus],
  };
  return {
    ...state,
    data: { ...state.data, [pluginId]: data },
    focusRecords: [...state.focusRecords, ...focus.map((c) => c.after)],
    operations: [...state.operations, operation],
  };
}

/** Takes back an applied operation's focus records and reversible storage changes while they are as it left them. */
export function undoPluginOperation(state: PluginState, operationId: string): PluginState {
  const operation = state.operations.find((o) => o.id === operationId && o.status === 'applied');
  if (!operation) fail(PLUGIN_HISTORY_MISSING);
  const reversible = operation.changes.filter((c) => c.kind === 'focus' || c.reversible);
  if (reversible.length === 0) fail(PLUGIN_HISTORY_NOT_REVERSIBLE);
  const data = { ...pluginData(state, operation.pluginId) };
  let records: FocusRecordEntry[] = state.focusRecords;
  for (const change of reversible) {
    if (change.kind === 'focus') {
      const current = records.find((r) => r.id === change.id);
      if (!current || !deepEqual(current, change.after)) fail(PLUGIN_HISTORY_CONFLICT);
      // A focus change only ever adds a record (`before` is null), so undoing removes it.
      records = records.filter((r) => r.id !== change.id);
    } else {
      const current = change.key in data ? data[change.key] : null;
      if (!deepEqual(current, change.after ?? null)) fail(PLUGIN_HISTORY_CONFLICT);
      if (change.before === null || change.before === undefined) delete data[change.key];
      else data[change.key] = cloneJson(change.before);
    }
  }
  return {
    ...state,
    data: { ...state.data, [operation.pluginId]: data },
    focusRecords: records,
    operations: state.operations.map((o) => (o === operation ? { ...o, status: 'undone' } : o)),
  };
}

/** Every built-in plugin, for lists that show them all. */
export const builtInPlugins = (): readonly BuiltInPlugin[] => BUILT_IN_PLUGINS;
