// The plugin API the rest of the front end uses: which contributions a
// surface offers, running a contribution's command, timer reconciliation,
// the agents' snapshot, calendar targets and focus summaries. The free
// functions read a plugin state; `createPluginApi` binds the rest to the
// workspace store, the clock and the workspace epoch.
import { isDesktopShell } from '../ipc';
import type { WorkspaceStore } from '../workspace/store';
import type { FocusRecord, FocusState } from './builtin/pomodoro';
import { calendarTargetsOf, type ExternalEvent } from './calendarTargets';
import {
  PLUGIN_PERMISSION_DENIED,
  PLUGIN_REQUEST_EXPIRED,
  PLUGIN_TARGET_MISSING,
  executePluginCommand,
  installPlugin,
  isPluginActive,
  pluginData,
  setPluginEnabled,
  undoPluginOperation,
  uninstallPlugin,
} from './host';
import { BUILT_IN_PLUGINS, builtInPlugin } from './registry';
import type {
  CalendarTarget,
  ContributionRef,
  ContributionTarget,
  PluginOperation,
  PluginPlatform,
  PluginProjection,
  PluginState,
  PluginSurface,
} from './types';

export const OPEN_PLUGIN_EVENT = 'zarp-open-plugin';
export const PAGE_COMPONENTS = ['pomodoro', 'timeline', 'usage', 'graph'] as const;
export type PageComponent = (typeof PAGE_COMPONENTS)[number];

/** Contributions on the surface of the active plugins, in registry order, whose permission is granted. */
export function pluginContributions(state: PluginState, surface: PluginSurface): ContributionRef[] {
  const offered: ContributionRef[] = [];
  for (const { manifest } of BUILT_IN_PLUGINS) {
    if (!isPluginActive(state, manifest.id)) continue;
    const installation = state.installations[manifest.id];
    if (surface === 'ai-tool' && !installation.aiEnabled) continue;
    for (const contribution of manifest.contributions) {
      if (contribution.surface !== surface) continue;
      if (contribution.permission && !installation.grants.includes(contribution.permission)) continue;
      offered.push({ pluginId: manifest.id, contributionId: contribution.id, contribution });
    }
  }
  return offered;
}

/** The page component of the plugin's first page contribution, when the main window has such a page. */
export function pluginPageComponent(state: PluginState, pluginId: string): PageComponent | null {
  const page = pluginContributions(state, 'page').find((c) => c.pluginId === pluginId);
  const component = page?.contribution.component;
  return PAGE_COMPONENTS.includes(component as PageComponent) ? (component as PageComponent) : null;
}

export function calendarViewContributions(state: PluginState): ContributionRef[] {
  return pluginContributions(state, 'calendar-view').filter((c) => c.contribution.component === 'time-blocks');
}

/** The plugin's projection over its data and focus records; undefined when it has none. */
export function projectPlugin(state: PluginState, pluginId: string, now: number): PluginProjection | undefined {
  const plugin = builtInPlugin(pluginId);
  if (!plugin?.project) return undefined;
  return plugin.project({
    data: pluginData(state, pluginId),
    focusRecords: state.focusRecords.filter((r) => r.pluginId === pluginId),
    now,
  });
}

export interface FocusContribution extends ContributionRef {
  focus: FocusState;
}

/** The first focus-timer contribution on the surface with its plugin's focus, or null. */
export function focusContribution(state: PluginState, surface: PluginSurface, now: number = Date.now()) {
  const ref = pluginContributions(state, surface).find((c) => c.contribution.component === 'focus-timer');
  const focus = ref ? projectPlugin(state, ref.pluginId, now)?.focus : undefined;
  return ref && focus ? ({ ...ref, focus: focus as FocusState } satisfies FocusContribution) : null;
}

export interface FocusSummary {
  count: number;
  minutes: number;
  records: FocusRecord[];
}

/** The pomodoro's completed records whose target is one of the ids (by id, identity or its task). */
export function focusSummary(records: readonly unknown[], ids: readonly string[]): FocusSummary {
  const wanted = new Set(ids);
  const matching = (records as FocusRecord[]).filter((r) => {
    if (r?.pluginId !== 'zarp.pomodoro' || r.outcome !== 'completed' || !r.target) return false;
    const { id, identity, taskId } = r.target;
    return wanted.has(id) || (!!identity && wanted.has(identity)) || (!!taskId && wanted.has(`task:${taskId}`));
  });
  const ms = matching.reduce((sum, r) => sum + (Number.isFinite(r.durationMs) ? r.durationMs : 0), 0);
  return { count: matching.length, minutes: Math.round(ms / 60_000), records: matching };
}

/**
 * Where this front end runs. The desktop program counts as the desktop system
 * the plugins gate on, so the desktop-only plugins are offered in it.
 */
export function currentPluginPlatform(): PluginPlatform {
  return isDesktopShell() ? 'macos' : 'web';
}

/**
 * The name the person knows for the system this desktop program runs on, as
 * it stands for the "macos" desktop: "Linux" in the program on Linux, else
 * "macOS".
 */
export function desktopSystemName(): string {
  return isDesktopShell() && typeof navigator !== 'undefined' && /linux/i.test(navigator.platform) ? 'Linux' : 'macOS';
}

export interface PluginApiDeps {
  store: WorkspaceStore;
  now?: () => number;
  epoch?: () => number;
  uuid?: () => string;
  platform?: PluginPlatform;
  /** The calendar events the calendar shows (for calendar targets). */
  events?: () => readonly ExternalEvent[];
  sampleBlockIds?: ReadonlySet<string>;
}

export type PluginApi = ReturnType<typeof createPluginApi>;

export function createPluginApi(deps: PluginApiDeps) {
  const { store } = deps;
  const now = deps.now ?? Date.now;
  const uuid = deps.uuid ?? (() => crypto.randomUUID());
  const plugins = () => store.getState().plugins;
  const publish = (next: PluginState) => {
    if (next !== plugins()) store.setState({ plugins: next });
  };
  const firstTimeboxPlugin = () => pluginContributions(plugins(), 'timebox-action')[0]?.pluginId;

  function pluginCalendarTargets(pluginId: string | undefined = firstTimeboxPlugin()): CalendarTarget[] {
    if (!pluginId || !isPluginActive(plugins(), pluginId, 'calendar.read')) return [];
    return calendarTargetsOf(store.getState(), {
      events: deps.events?.(),
      sampleBlockIds: deps.sampleBlockIds,
      today: new Date(now()).toISOString().slice(0, 10),
    });
  }

  function runPluginCommand(
    pluginId: string,
    command: string,
    args: Record<string, unknown> = {},
    at: number = now(),
    source: PluginOperation['source'] = 'user',
  ): void {
    const targets = isPluginActive(plugins(), pluginId, 'calendar.read') ? pluginCalendarTargets(pluginId) : [];
    publish(executePluginCommand(plugins(), pluginId, command, args, targets, { now: at, id: uuid }, source));
  }

  function runPluginContribution(
    surface: PluginSurface,
    target: ContributionTarget,
    args: Record<string, unknown> = {},
  ): void {
    if (target.workspaceEpoch !== undefined && deps.epoch && target.workspaceEpoch !== deps.epoch())
      throw new Error(PLUGIN_REQUEST_EXPIRED);
    const offered = pluginContributions(plugins(), surface).find(
      (c) => c.pluginId === target.pluginId && c.contributionId === target.contributionId,
    );
    if (!offered || !offered.contribution.commands.includes(target.command)) throw new Error(PLUGIN_PERMISSION_DENIED);
    if (target.instanceId !== undefined) {
      const focus = projectPlugin(plugins(), target.pluginId, now())?.focus as FocusState | undefined;
      if (focus?.timer?.id !== target.instanceId) throw new Error(PLUGIN_TARGET_MISSING);
    }
    runPluginCommand(target.pluginId, target.command, args, now(), 'user');
  }

  /** Runs each active plugin's due command once its time has come (a finished timer completes). */
  function reconcilePluginTimers(at: number = now()): void {
    for (const { manifest } of BUILT_IN_PLUGINS) {
      if (!isPluginActive(plugins(), manifest.id)) continue;
      const due = projectPlugin(plugins(), manifest.id, at)?.due;
      if (!due || at < due.at) continue;
      try {
        runPluginCommand(manifest.id, due.command, {}, at, 'automatic');
      } catch {
        // A refused automatic command is tried again at the next pass.
      }
    }
  }

  function pluginAgentSnapshot(): Record<string, { timer: unknown; records: unknown }> | undefined {
    const snapshot: Record<string, { timer: unknown; records: unknown }> = {};
    for (const { pluginId } of pluginContributions(plugins(), 'ai-tool')) {
      const focus = projectPlugin(plugins(), pluginId, now())?.focus as FocusState | undefined;
      if (focus) snapshot[pluginId] = { timer: focus.timer, records: focus.records };
    }
    return Object.keys(snapshot).length > 0 ? snapshot : undefined;
  }

  function openPluginPage(pluginId: string): void {
    window.dispatchEvent(new CustomEvent(OPEN_PLUGIN_EVENT, { detail: pluginId }));
  }

  const platform = deps.platform ?? currentPluginPlatform();
  return {
    pluginCalendarTargets,
    runPluginCommand,
    runPluginContribution,
    reconcilePluginTimers,
    pluginAgentSnapshot,
    openPluginPage,
    undoPluginOperation: (operationId: string) => publish(undoPluginOperation(plugins(), operationId)),
    installPlugin: (pluginId: string, grants: readonly string[], aiEnabled = false) =>
      publish(installPlugin(plugins(), pluginId, grants, platform, now(), aiEnabled)),
    setPluginEnabled: (pluginId: string, enabled: boolean) =>
      publish(setPluginEnabled(plugins(), pluginId, enabled, now())),
    uninstallPlugin: (pluginId: string, erase: boolean) => publish(uninstallPlugin(plugins(), pluginId, erase, now())),
  };
}
