// The shapes of the built-in plugin host: the definitions compiled into the
// front end and the plugin state the workspace document keeps under `plugins`.

export const PLUGIN_API_VERSION = 2;

export type PluginPermission =
  'storage' | 'focus.record' | 'calendar.read' | 'menu-bar' | 'usage.track' | 'clipboard.read' | 'screen.read';

export type PluginSurface = 'page' | 'page-panel' | 'calendar-view' | 'timebox-action' | 'island' | 'tray' | 'ai-tool';

/** Where the front end runs: the browser, or the desktop shell on one of these systems. */
export type PluginPlatform = 'web' | 'macos' | 'windows' | 'linux' | 'unknown-desktop' | 'desktop';
export type DesktopPlatform = 'macos' | 'windows' | 'linux';

export interface PluginContributionSpec {
  id: string;
  surface: PluginSurface;
  component: string;
  commands: readonly string[];
  permission?: PluginPermission;
}

export interface PluginManifest {
  id: string;
  version: string;
  apiVersion: number;
  runtime: { kind: string; entry: string };
  hostApi: { min: number; max: number };
  commands: readonly string[];
  publisher: string;
  platforms: readonly ('web' | 'desktop')[];
  desktopPlatforms?: readonly DesktopPlatform[];
  permissions: readonly PluginPermission[];
  optionalPermissions: readonly PluginPermission[];
  contributions: readonly PluginContributionSpec[];
  aiTools?: readonly string[];
}

/** A target a focus plugin may link to: a confirmed block, a calendar event or an open task. */
export interface CalendarTarget {
  id: string;
  identity: string;
  taskId?: string;
  title: string;
  date: string;
  provider: string;
}

/** What a command sees of the host; every function checks the plugin's grants on each call. */
export interface PluginContext {
  now: () => number;
  id: () => string;
  read: (key: string) => unknown;
  target: (id: string) => CalendarTarget;
  write: (key: string, value: unknown) => void;
  recordFocus: (record: { id: string } & Record<string, unknown>) => void;
}

/** The read-only view a plugin projects from: its data and its own focus records. */
export interface PluginView {
  data: Record<string, unknown>;
  focusRecords: readonly FocusRecordEntry[];
  now: number;
}

export interface PluginProjection {
  focus?: unknown;
  due?: { at: number; command: string };
}

export interface BuiltInPlugin {
  manifest: PluginManifest;
  execute: (ctx: PluginContext, command: string, args: Record<string, unknown>) => unknown;
  project?: (view: PluginView) => PluginProjection;
  /** The form of the plugin's data kept while it is off (a running timer is paused). */
  suspend: (data: Record<string, unknown>, now: number) => Record<string, unknown>;
}

export interface HostCommand {
  apiVersion: number;
  requestId: string;
  pluginId: string;
  version: string;
  command: string;
  args: Record<string, unknown>;
}

export interface PluginInstallation {
  version: string;
  enabled: boolean;
  grants: PluginPermission[];
  installedAt: number;
  aiEnabled: boolean;
}

/** A focus record as the plugin gave it, plus the plugin it came from. */
export type FocusRecordEntry = { id: string; pluginId: string } & Record<string, unknown>;

export interface StorageChange {
  kind: 'storage';
  key: string;
  before: unknown;
  after: unknown;
  reversible: boolean;
}

export interface FocusChange {
  kind: 'focus';
  id: string;
  before: null;
  after: FocusRecordEntry;
}

export type PluginChange = StorageChange | FocusChange;

export interface PluginOperation {
  id: string;
  pluginId: string;
  version: string;
  command: string;
  source: 'user' | 'automatic';
  createdAt: number;
  status: 'applied' | 'undone';
  changes: PluginChange[];
}

export interface LifecycleEntry {
  id: string;
  pluginId: string;
  action: 'install' | 'permissions' | 'enable' | 'disable' | 'uninstall';
  createdAt: number;
  before?: PluginInstallation;
  after?: PluginInstallation;
}

/** What this front end cannot read but must write back untouched. */
export type PreservedPlugins = { workspace: Record<string, unknown> } | { installations: Record<string, unknown> };

// A type alias, not an interface, so that it fits where the document holds plain objects.
export type PluginState = {
  schemaVersion: 1;
  installations: Record<string, PluginInstallation>;
  data: Record<string, Record<string, unknown>>;
  focusRecords: FocusRecordEntry[];
  operations: PluginOperation[];
  lifecycle: LifecycleEntry[];
  preserved?: PreservedPlugins;
};

/** A contribution offered on a surface. */
export interface ContributionRef {
  pluginId: string;
  contributionId: string;
  contribution: PluginContributionSpec;
}

/** What callers pass to run a contribution's command. */
export interface ContributionTarget {
  pluginId: string;
  contributionId: string;
  command: string;
  instanceId?: string;
  workspaceEpoch?: number;
}
