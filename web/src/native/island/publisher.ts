// Publishes the island's copy of the workspace to the core: built 250 ms after
// the first of a burst of relevant changes (or at once on a flush), stamped
// with a revision of its own, and sent only when it differs from the last
// one sent.
import { focusContribution } from '../../plugins/api';
import { isPluginActive } from '../../plugins/host';
import type { Locale } from '../../shell/i18n';
import type { WorkspaceState } from '../../workspace/state';
import type { WorkspaceStore } from '../../workspace/store';
import { islandTheme } from './palette';
import { buildIslandSnapshot, localDate } from './snapshot';
import type { Invoke } from '../ipcTypes';

export const ISLAND_BUILD_DELAY_MS = 250;

const WATCHED: readonly (keyof WorkspaceState)[] = [
  'appTheme',
  'tasks',
  'projects',
  'blocks',
  'dailyNotes',
  'plugins',
  'connections',
];

export interface PublisherDeps {
  store: WorkspaceStore;
  invoke: Invoke;
  locale: () => Locale;
  /** Calls back after every change of the interface language; gives the stop function. */
  onLocaleChange?: (listener: () => void) => () => void;
  epoch: () => number;
  now?: () => number;
  sampleBlockIds?: ReadonlySet<string>;
  log?: (...args: unknown[]) => void;
}

export interface IslandPublisher {
  /** Cancels a pending build and builds now. */
  flush: () => void;
  /** The revision of the last snapshot sent (0 before the first). */
  revision: () => number;
  /** The workspace epoch of the last snapshot sent. */
  lastEpoch: () => number;
  stop: () => void;
}

/** The snapshot as compared: a running timer counts with no time left, so its countdown sends nothing. */
function comparisonText(snapshot: Record<string, unknown>): string {
  const timer = snapshot.timer as { status?: string; deadline?: number | null } | null;
  if (timer?.status === 'running' && timer.deadline !== null)
    return JSON.stringify({ ...snapshot, timer: { ...timer, remainingMs: 0 } });
  return JSON.stringify(snapshot);
}

export function startIslandPublisher(deps: PublisherDeps): IslandPublisher {
  const now = deps.now ?? Date.now;
  const log = deps.log ?? console.error;
  let revision = 0;
  let lastText = '';
  let lastEpoch = deps.epoch();
  let stopped = false;
  let pending: ReturnType<typeof setTimeout> | undefined;

  const build = () => {
    pending = undefined;
    if (stopped) return;
    const state = deps.store.getState();
    const contribution = focusContribution(state.plugins, 'island', now()) ?? undefined;
    const time = now();
    const snapshot = {
      ...buildIslandSnapshot(state, {
        now: time,
        today: localDate(time),
        contribution,
        calendarGranted:
          contribution !== undefined && isPluginActive(state.plugins, contribution.pluginId, 'calendar.read'),
        sampleBlockIds: deps.sampleBlockIds,
      }),
      locale: deps.locale(),
      workspaceEpoch: deps.epoch(),
      theme: islandTheme(state.appTheme),
    };
    const text = comparisonText(snapshot);
    if (text === lastText) return;
    lastText = text;
    lastEpoch = snapshot.workspaceEpoch;
    revision += 1;
    deps.invoke('island_snapshot', { snapshot: { revision, ...snapshot } }).catch((error: unknown) => {
      if (lastText === text) lastText = '';
      log('island snapshot refused', error);
    });
  };
  const schedule = () => {
    if (pending === undefined && !stopped) pending = setTimeout(build, ISLAND_BUILD_DELAY_MS);
  };
  const stopStore = deps.store.subscribe((next, previous) => {
    if (WATCHED.some((key) => !Object.is(next[key], previous[key])) || externalEventsChanged(next, previous))
      schedule();
  });
  const stopLocale = deps.onLocaleChange?.(schedule);

  const flush = () => {
    clearTimeout(pending);
    build();
  };
  return {
    flush,
    revision: () => revision,
    lastEpoch: () => lastEpoch,
    stop: () => {
      stopped = true;
      clearTimeout(pending);
      stopStore();
      stopLocale?.();
    },
  };
}

function externalEventsChanged(next: WorkspaceState, previous: WorkspaceState): boolean {
  const key = 'externalEvents' as keyof WorkspaceState;
  return !Object.is(next[key], previous[key]);
}
