// The main window's side of the menu-bar tray: it pushes the title
// preferences, the agenda, the agenda's reminders and the plugin's focus
// timer to the core (only what changed) and carries out what the user does in
// the tray.
import type { Locale } from '../../shell/i18n';
import { messageText } from '../../shell/i18n';
import { createPluginApi, focusContribution, pluginContributions } from '../../plugins/api';
import { addTask } from '../../workspace/tasks';
import { captureToTask } from '../../tasks/capture';
import type { WorkspaceState } from '../../workspace/state';
import type { WorkspaceStore } from '../../workspace/store';
import { trayAgenda, type TrayRow } from './agenda';
import { trayNotices } from './notices';
import { onTrayNoticesChange, trayNoticesEnabled } from './noticePreference';
import { comparisonText, pluginFocusRecord } from './pluginFocus';
import { trayTexts } from './texts';
import type { Invoke, Listen } from '../ipcTypes';

export interface TrayBridgeDeps {
  store: WorkspaceStore;
  invoke: Invoke;
  listen: Listen;
  locale: () => Locale;
  epoch: () => number;
  now?: () => number;
  sampleBlockIds?: ReadonlySet<string>;
  /** The "Notifications" switch; on when not given. */
  noticesEnabled?: () => boolean;
  /** Calls back when the switch changes; returns the unsubscribe. */
  onNoticesChange?: (listener: () => void) => () => void;
  /** Goes to a route of the main window. */
  navigate: (path: string) => void;
  openSettings: (page?: string) => void;
  notify: (text: string) => void;
  /** Sends a message to the assistant; without one the deferral stops at showing the day. */
  askAssistant?: (message: string) => void;
  log?: (...args: unknown[]) => void;
}

export const TRAY_DEBOUNCE_MS = 250;
export const TRAY_REPEAT_MS = 30_000;
export const PLUGIN_PASS_MS = 1_000;

const WATCHED: readonly (keyof WorkspaceState)[] = [
  'blocks',
  'tasks',
  'connections',
  'trayVisible',
  'trayShowRemaining',
  'trayTitleStyle',
  'trayRangeHours',
];

/** Sends a text once per change; a failure forgets it so that the next pass sends it again. */
function sender(invoke: Invoke, command: string, onFailure?: () => void) {
  let last: string | null = null;
  return (text: string, args: Record<string, unknown>) => {
    if (text === last) return;
    last = text;
    invoke(command, args).catch(() => {
      if (last === text) last = null;
      onFailure?.();
    });
  };
}

export function startTrayBridge(deps: TrayBridgeDeps): () => void {
  const { store, invoke } = deps;
  const now = deps.now ?? Date.now;
  const log = deps.log ?? console.error;
  const sendPreferences = sender(invoke, 'set_tray_preferences', () =>
    log(messageText(trayTexts.settingsFailed, 'en')),
  );
  const sendAgenda = sender(invoke, 'set_tray_upcoming');
  const sendPluginFocus = sender(invoke, 'set_plugin_focus');
  const sendNotices = sender(invoke, 'notification_schedule');
  const noticesEnabled = deps.noticesEnabled ?? (() => true);

  const pass = () => {
    const state = store.getState();
    const preferences = {
      visible: state.trayVisible,
      showRemaining: state.trayShowRemaining,
      titleStyle: state.trayTitleStyle,
      locale: deps.locale(),
    };
    sendPreferences(JSON.stringify(preferences), preferences);
    const agenda = trayAgenda(state, now(), { sampleBlockIds: deps.sampleBlockIds });
    sendAgenda(JSON.stringify(agenda), { ...agenda });
    const notices = noticesEnabled() ? trayNotices(agenda, now()) : [];
    sendNotices(JSON.stringify(notices), { notices });
  };
  const pluginPass = () => {
    const focus = pluginFocusRecord(store.getState(), deps.epoch(), now());
    sendPluginFocus(comparisonText(focus), { focus });
  };

  let debounce: ReturnType<typeof setTimeout> | undefined;
  const stopStore = store.subscribe((next, previous) => {
    if (WATCHED.some((key) => !Object.is(next[key], previous[key])) || externalEventsChanged(next, previous)) {
      clearTimeout(debounce);
      debounce = setTimeout(pass, TRAY_DEBOUNCE_MS);
    }
    if (!Object.is(next.plugins, previous.plugins)) pluginPass();
  });
  const repeat = setInterval(pass, TRAY_REPEAT_MS);
  // A timer whose time ran out while the window slept completes before the tray hears of it.
  const plugins = createPluginApi({ store, now, epoch: deps.epoch, sampleBlockIds: deps.sampleBlockIds });
  const reconcileAndPush = () => {
    plugins.reconcilePluginTimers(now());
    pluginPass();
  };
  const tick = setInterval(reconcileAndPush, PLUGIN_PASS_MS);
  const onWindow = () => reconcileAndPush();
  const onVisibility = () => {
    if (document.visibilityState === 'visible') reconcileAndPush();
  };
  window.addEventListener('focus', onWindow);
  document.addEventListener('visibilitychange', onVisibility);

  const unlisteners: Promise<() => void>[] = [];
  const on = (event: string, handler: (payload: unknown) => void) =>
    unlisteners.push(
      deps.listen(event, ({ payload }) => {
        try {
          handler(payload);
        } catch (error) {
          log(`tray: ${event}`, error);
        }
      }),
    );
  on('plugin-runtime-wake', reconcileAndPush);
  on('tray-open', () => deps.navigate('/'));
  on('tray-edit', (payload) => {
    if (store.getState().blocks.some((b) => b.id === (payload as { id?: unknown } | null)?.id)) deps.navigate('/');
  });
  on('tray-start-focus', (payload) => startFocus(deps, payload as TrayRow));
  on('tray-defer', (payload) => {
    const row = payload as TrayRow;
    deps.navigate('/');
    requestAnimationFrame(() =>
      deps.askAssistant?.(messageText(trayTexts.deferMessage, deps.locale(), { title: row.title })),
    );
  });
  on('tray-capture', (payload) => {
    const text = typeof payload === 'string' ? payload.trim() : '';
    if (text === '') return;
    store.setState({ board: 'unscheduled' });
    addTask(store, captureToTask(text));
    deps.navigate('/projects');
  });
  on('tray-settings', () => deps.openSettings('menu-bar'));
  on('tray-plugin', (payload) => pluginCommand(deps, payload));
  on('tray-reveal-task', (payload) => {
    const { session, task } = (payload ?? {}) as { session?: string; task?: string | null };
    const tasks = store.getState().tasks;
    const found =
      tasks.find((t) => (t.agentSession as { id?: unknown } | undefined)?.id === session) ??
      (task ? tasks.find((t) => t.id === task) : undefined);
    if (found) deps.navigate('/projects');
    else deps.notify(messageText(trayTexts.taskNotFound, deps.locale()));
  });

  const stopNoticesSwitch = deps.onNoticesChange?.(pass);
  if (noticesEnabled()) askForNotices(deps, log);

  pass();
  pluginPass();
  return () => {
    stopNoticesSwitch?.();
    clearTimeout(debounce);
    clearInterval(repeat);
    clearInterval(tick);
    stopStore();
    window.removeEventListener('focus', onWindow);
    document.removeEventListener('visibilitychange', onVisibility);
    for (const unlisten of unlisteners)
      void unlisten.then(
        (stop) => stop(),
        () => undefined,
      );
  };
}

/** At start, with reminders on: the permission is asked for while not determined. */
function askForNotices(deps: TrayBridgeDeps, log: (...args: unknown[]) => void): void {
  deps
    .invoke('notification_status', {})
    .then((status) => (status === 'notDetermined' ? deps.invoke('notification_request', {}) : undefined))
    .catch((error: unknown) => log('tray: notifications', error));
}

/** The bridge's switch: the web view's stored "Notifications" choice. */
export const storedNoticeSwitch = {
  noticesEnabled: () => trayNoticesEnabled(),
  onNoticesChange: (listener: () => void) => onTrayNoticesChange(listener),
};

function externalEventsChanged(next: WorkspaceState, previous: WorkspaceState): boolean {
  const key = 'externalEvents' as keyof WorkspaceState;
  return !Object.is(next[key], previous[key]);
}

const pluginApiOf = (deps: TrayBridgeDeps) =>
  createPluginApi({ store: deps.store, now: deps.now, epoch: deps.epoch, sampleBlockIds: deps.sampleBlockIds });

/**
 * The timebox action's "start focus" on the event: the focus timer starts with it as its target.
 * With no plugin offering it, the market is where the user can install or enable one.
 */
function startFocus(deps: TrayBridgeDeps, row: TrayRow): void {
  const contribution = pluginContributions(deps.store.getState().plugins, 'timebox-action').find(
    (c) => c.contribution.component === 'start-focus',
  );
  if (!contribution) return deps.navigate('/market');
  const plugins = pluginApiOf(deps);
  try {
    plugins.runPluginContribution(
      'timebox-action',
      { pluginId: contribution.pluginId, contributionId: contribution.contributionId, command: 'start' },
      { mode: 'focus', targetId: row.id },
    );
  } finally {
    // The page shows the timer, or why none started.
    plugins.openPluginPage(contribution.pluginId);
  }
}

/** A tray command on the plugin's timer; a bare command word acts on the current tray contribution. */
function pluginCommand(deps: TrayBridgeDeps, payload: unknown): void {
  const current = focusContribution(deps.store.getState().plugins, 'tray', (deps.now ?? Date.now)());
  type Fields = { pluginId?: string; contributionId?: string; instanceId?: string; command?: string };
  const fields: Fields =
    typeof payload === 'string'
      ? { pluginId: current?.pluginId, contributionId: current?.contributionId, command: payload }
      : (payload ?? {});
  if (!current || fields.pluginId !== current.pluginId || fields.contributionId !== current.contributionId) return;
  const plugins = pluginApiOf(deps);
  plugins.openPluginPage(current.pluginId);
  if (!fields.command || fields.command === 'open') return;
  plugins.runPluginContribution('tray', {
    pluginId: current.pluginId,
    contributionId: current.contributionId,
    command: fields.command,
    ...(fields.instanceId ? { instanceId: fields.instanceId } : {}),
  });
}
