// The plugin host, as far as the built-in plugins need it: each plugin's
// enabled flag, granted permissions, storage and focus records live in the
// workspace's `plugins` member, so they are saved with the workspace; the
// host offers the plugins' contributions per surface and runs their commands.
import { newRecordId } from '../workspace/ids';
import { isPlainObject } from '../workspace/records';
import type { WorkspaceState } from '../workspace/state';
import type { WorkspaceStore } from '../workspace/store';
import {
  execute as focusTimerExecute,
  focusTimerManifest,
  project as focusTimerProject,
  type FocusContext,
  type FocusProjection,
  type FocusRecord,
  type FocusTarget,
} from './focusTimer';
import {
  HISTORY_MISSING,
  MAX_OPERATIONS,
  changesBetween,
  readOperations,
  undoOperation,
  type PluginOperation,
} from './operations';

export interface PluginContribution {
  pluginId: string;
  contributionId: string;
  surface: string;
  component: string;
  permission?: string;
  commands: readonly string[];
}

export interface PluginRecord {
  enabled: boolean;
  granted: string[];
  storage: Record<string, unknown>;
  records: FocusRecord[];
  /** The commands that changed something, oldest first. */
  operations: PluginOperation[];
}

export interface PluginManifest {
  id: string;
  version: string;
  permissions: readonly string[];
  optionalPermissions: readonly string[];
  contributions: readonly {
    id: string;
    surface: string;
    component: string;
    permission?: string;
    commands: readonly string[];
  }[];
}

/** What a plugin's command sees: its own storage keys, the clock and the focus services. */
export type PluginContext = Omit<FocusContext, 'read' | 'write'> & {
  read: (key: string) => unknown;
  write: (key: string, value: unknown) => void;
};

interface BuiltInPlugin {
  manifest: PluginManifest;
  execute: (ctx: PluginContext, command: string, args: Record<string, unknown>) => void;
  project?: (ctx: PluginContext) => FocusProjection;
  /** Plugins that a workspace has only after the user installs them. */
  installedByDefault?: false;
}

const BUILT_IN: BuiltInPlugin[] = [
  { manifest: focusTimerManifest, execute: focusTimerExecute, project: focusTimerProject },
];

/** Adds a plugin that comes with the front end (each module registers its own once). */
export function registerBuiltInPlugin(plugin: BuiltInPlugin): void {
  if (!BUILT_IN.some((p) => p.manifest.id === plugin.manifest.id)) BUILT_IN.push(plugin);
}

const MAX_RECORDS = 500;

/** A built-in plugin comes enabled, its optional permissions granted. */
function defaultRecord(plugin: BuiltInPlugin): PluginRecord {
  const { permissions, optionalPermissions } = plugin.manifest;
  return { enabled: true, granted: [...permissions, ...optionalPermissions], storage: {}, records: [], operations: [] };
}

export function pluginRecord(state: WorkspaceState, pluginId: string): PluginRecord | undefined {
  const plugin = BUILT_IN.find((p) => p.manifest.id === pluginId);
  if (!plugin) return undefined;
  const stored = state.plugins[pluginId];
  if (!isPlainObject(stored)) return plugin.installedByDefault === false ? undefined : defaultRecord(plugin);
  return {
    enabled: stored.enabled !== false,
    granted: Array.isArray(stored.granted) ? stored.granted.filter((p): p is string => typeof p === 'string') : [],
    storage: isPlainObject(stored.storage) ? stored.storage : {},
    records: Array.isArray(stored.records) ? (stored.records as FocusRecord[]) : [],
    operations: readOperations(stored.operations),
  };
}

export function pluginHasPermission(state: WorkspaceState, pluginId: string, permission: string): boolean {
  const plugin = BUILT_IN.find((p) => p.manifest.id === pluginId);
  const record = pluginRecord(state, pluginId);
  if (!plugin || !record?.enabled) return false;
  return plugin.manifest.permissions.every((p) => record.granted.includes(p)) && record.granted.includes(permission);
}

/** The contributions on a surface of the enabled plugins whose permission is granted. */
export function pluginContributions(state: WorkspaceState, surface: string): PluginContribution[] {
  const offered: PluginContribution[] = [];
  for (const plugin of BUILT_IN) {
    const record = pluginRecord(state, plugin.manifest.id);
    if (!record?.enabled || !plugin.manifest.permissions.every((p) => record.granted.includes(p))) continue;
    for (const c of plugin.manifest.contributions) {
      if (c.surface !== surface) continue;
      const permission = 'permission' in c ? c.permission : undefined;
      if (permission && !record.granted.includes(permission)) continue;
      offered.push({
        pluginId: plugin.manifest.id,
        contributionId: c.id,
        surface: c.surface,
        component: c.component,
        permission,
        commands: c.commands,
      });
    }
  }
  return offered;
}

export interface FocusTimerContribution {
  pluginId: string;
  contributionId: string;
  contribution: PluginContribution;
  focus: FocusProjection['focus'];
}

/** The first focus-timer contribution on the surface, with its plugin's focus state. */
export function focusTimerContribution(state: WorkspaceState, surface: string): FocusTimerContribution | undefined {
  const contribution = pluginContributions(state, surface).find((c) => c.component === 'focus-timer');
  if (!contribution) return undefined;
  const focus = projectPlugin(state, contribution.pluginId)?.focus;
  if (!focus) return undefined;
  return { pluginId: contribution.pluginId, contributionId: contribution.contributionId, contribution, focus };
}

export interface CalendarTarget {
  id: string;
  identity: string;
  taskId?: string;
  title: string;
  date: string;
  provider: string;
}

/** What a plugin with "calendar.read" may target: confirmed blocks, calendar events and open tasks. */
export function pluginCalendarTargets(state: WorkspaceState, pluginId: string): CalendarTarget[] {
  if (!pluginHasPermission(state, pluginId, 'calendar.read')) return [];
  const targets: CalendarTarget[] = [];
  for (const block of state.blocks) {
    if (block.status !== 'confirmed') continue;
    targets.push({
      id: block.id,
      identity: `block:${block.id}`,
      title: block.title,
      date: block.date,
      provider: 'local',
    });
  }
  for (const event of externalEventsOf(state)) {
    targets.push({
      id: event.id,
      identity: `event:${event.id}`,
      title: event.title,
      date: event.date,
      provider: event.provider,
    });
  }
  for (const task of state.tasks) {
    if (task.status === 'done') continue;
    targets.push({
      id: `task:${task.id}`,
      identity: `task:${task.id}`,
      taskId: task.id,
      title: task.title,
      date: typeof task.due === 'string' ? task.due : '',
      provider: 'local',
    });
  }
  return targets.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}

export interface ExternalEvent {
  id: string;
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  allDay?: boolean;
  provider: string;
  calendarId?: string;
  eventId?: string;
  startInstant?: string;
  endInstant?: string;
  color?: string;
  link?: string;
  location?: string;
  account?: string;
}

/** The cached calendar events the workspace holds (`externalEvents`), when it holds any. */
export function externalEventsOf(state: WorkspaceState): ExternalEvent[] {
  const events = (state as unknown as { externalEvents?: unknown }).externalEvents;
  if (!Array.isArray(events)) return [];
  return events.filter(
    (e): e is ExternalEvent => isPlainObject(e) && typeof e.id === 'string' && typeof e.date === 'string',
  );
}

function contextFor(
  read: () => WorkspaceState,
  write: (pluginId: string, record: PluginRecord) => void,
  pluginId: string,
  now: () => number,
): PluginContext {
  const record = () => pluginRecord(read(), pluginId)!;
  return {
    read: (key) => record().storage[key],
    write: (key, value) => {
      const r = record();
      write(pluginId, { ...r, storage: { ...r.storage, [key]: value } });
    },
    now,
    newId: () => newRecordId('timer'),
    calendarTarget: (id): FocusTarget | undefined => {
      const target = pluginCalendarTargets(read(), pluginId).find((t) => t.id === id);
      if (!target) return undefined;
      const provider = ['local', 'apple', 'google', 'outlook'].includes(target.provider) ? target.provider : 'local';
      return { id: target.id, title: target.title, date: target.date, provider };
    },
    recordFocus: (focusRecord) => {
      const r = record();
      write(pluginId, { ...r, records: [...r.records, focusRecord].slice(-MAX_RECORDS) });
    },
    records: () => record().records,
  };
}

/** The plugin's projection over the state (read only). */
export function projectPlugin(state: WorkspaceState, pluginId: string, now: () => number = Date.now) {
  const plugin = BUILT_IN.find((p) => p.manifest.id === pluginId);
  if (!plugin?.project || !pluginRecord(state, pluginId)?.enabled) return undefined;
  return plugin.project(
    contextFor(
      () => state,
      () => undefined,
      pluginId,
      now,
    ),
  );
}

export interface ContributionCall {
  pluginId: string;
  contributionId: string;
  command: string;
  instanceId?: string;
  workspaceEpoch?: number;
}

export interface HostOptions {
  now?: () => number;
  epoch?: () => number;
}

/** Runs a command of a contribution and publishes the plugin's new state to the store. */
export function runPluginContribution(
  store: WorkspaceStore,
  surface: string,
  call: ContributionCall,
  args: Record<string, unknown> = {},
  options: HostOptions = {},
): void {
  const now = options.now ?? Date.now;
  if (call.workspaceEpoch !== undefined && options.epoch && call.workspaceEpoch !== options.epoch())
    throw new Error('plugin_request_expired');
  const offered = pluginContributions(store.getState(), surface).find(
    (c) => c.pluginId === call.pluginId && c.contributionId === call.contributionId,
  );
  if (!offered || !offered.commands.includes(call.command)) throw new Error('plugin_permission_denied');
  const plugin = BUILT_IN.find((p) => p.manifest.id === call.pluginId)!;
  if (call.instanceId !== undefined) {
    const timer = projectPlugin(store.getState(), call.pluginId, now)?.focus.timer;
    if (timer?.id !== call.instanceId) throw new Error('plugin_target_missing');
  }
  runCommand(store, plugin, call.command, args, now, 'user');
}

/**
 * Runs a command on a copy of the state; the store sees the result once, with
 * the command noted in the plugin's history, or nothing when it throws.
 */
function runCommand(
  store: WorkspaceStore,
  plugin: BuiltInPlugin,
  command: string,
  args: Record<string, unknown>,
  now: () => number,
  source: PluginOperation['source'],
): void {
  const pluginId = plugin.manifest.id;
  let working = store.getState();
  const ctx = contextFor(
    () => working,
    (id, record) => {
      working = { ...working, plugins: { ...working.plugins, [id]: record } };
    },
    pluginId,
    now,
  );
  plugin.execute(ctx, command, args);
  if (working === store.getState()) return;
  const before = pluginRecord(store.getState(), pluginId);
  const after = pluginRecord(working, pluginId);
  const changes = before && after ? changesBetween(before, after) : [];
  if (after && changes.length > 0) {
    const operation: PluginOperation = {
      id: newRecordId('operation'),
      pluginId,
      command,
      createdAt: now(),
      source,
      status: 'applied',
      changes,
    };
    const operations = [...after.operations, operation].slice(-MAX_OPERATIONS);
    working = { ...working, plugins: { ...working.plugins, [pluginId]: { ...after, operations } } };
  }
  store.setState({ plugins: working.plugins });
}

/**
 * Undoes an applied operation of the plugin's history: its focus records
 * removed, its reversible storage changes reverted, the operation marked
 * undone. Fails with "plugin_history_missing", "plugin_history_not_reversible"
 * or "plugin_history_conflict" and then changes nothing.
 */
export function undoPluginOperation(store: WorkspaceStore, pluginId: string, operationId: string): void {
  const record = pluginRecord(store.getState(), pluginId);
  const operation = record?.operations.find((o) => o.id === operationId);
  if (!record || !operation) throw new Error(HISTORY_MISSING);
  const { storage, records } = undoOperation(record, operation);
  const operations = record.operations.map((o) => (o === operation ? { ...o, status: 'undone' as const } : o));
  store.setState({
    plugins: { ...store.getState().plugins, [pluginId]: { ...record, storage, records, operations } },
  });
}

/** Whether a plugin is installed, enabled and holds every permission of its manifest and `extra`. */
export function pluginGranted(state: WorkspaceState, pluginId: string, extra?: string): boolean {
  const plugin = BUILT_IN.find((p) => p.manifest.id === pluginId);
  const record = pluginRecord(state, pluginId);
  if (!plugin || !record?.enabled) return false;
  const granted = plugin.manifest.permissions.every((p) => record.granted.includes(p));
  return granted && (extra === undefined || record.granted.includes(extra));
}

/**
 * Runs a command of a plugin against the store: refused with
 * "plugin_not_installed", "plugin_disabled" or "plugin_permission_denied",
 * else the plugin's own failure codes.
 */
export function runPluginCommand(
  store: WorkspaceStore,
  pluginId: string,
  command: string,
  args: Record<string, unknown> = {},
  now: () => number = Date.now,
): void {
  const plugin = BUILT_IN.find((p) => p.manifest.id === pluginId);
  const record = pluginRecord(store.getState(), pluginId);
  if (!plugin || !record) throw new Error('plugin_not_installed');
  if (!record.enabled) throw new Error('plugin_disabled');
  if (!pluginGranted(store.getState(), pluginId)) throw new Error('plugin_permission_denied');
  runCommand(store, plugin, command, args, now, 'user');
}

/** Installs a built-in plugin: enabled, every permission granted, empty storage. */
export function installBuiltInPlugin(store: WorkspaceStore, pluginId: string): void {
  const plugin = BUILT_IN.find((p) => p.manifest.id === pluginId);
  if (!plugin) throw new Error('plugin_not_installed');
  store.setState({ plugins: { ...store.getState().plugins, [pluginId]: defaultRecord(plugin) } });
}

/** Removes a plugin and what it stored. */
export function removeBuiltInPlugin(store: WorkspaceStore, pluginId: string): void {
  const plugins = { ...store.getState().plugins };
  delete plugins[pluginId];
  store.setState({ plugins });
}

/** Runs the commands that have fallen due (a focus timer whose time is up completes). */
export function runDuePluginCommands(store: WorkspaceStore, now: number = Date.now()): void {
  for (const plugin of BUILT_IN) {
    const id = plugin.manifest.id;
    const due = projectPlugin(store.getState(), id, () => now)?.due;
    if (!due || due.at > now) continue;
    try {
      runCommand(store, plugin, due.command, {}, () => now, 'automatic');
    } catch {
      continue;
    }
  }
}

/**
 * The plugins' context for agents, by plugin id: what each enabled plugin
 * with an agent tool offers; undefined when none does. The focus timer gives
 * its timer and its records.
 */
export function pluginAgentSnapshot(
  state: WorkspaceState,
  now: () => number = Date.now,
): Record<string, unknown> | undefined {
  const snapshot: Record<string, unknown> = {};
  for (const contribution of pluginContributions(state, 'ai-tool')) {
    const focus = projectPlugin(state, contribution.pluginId, now)?.focus;
    if (focus) snapshot[contribution.pluginId] = { timer: focus.timer, records: focus.records };
  }
  return Object.keys(snapshot).length > 0 ? snapshot : undefined;
}
