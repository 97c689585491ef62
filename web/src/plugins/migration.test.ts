import { describe, expect, it } from 'vitest';
import { documentOf } from '../workspace/document';
import { normalizeLoadedDocument } from '../workspace/normalize';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import { createPluginApi, focusContribution, focusSummary } from './api';
import { pluginData, undoPluginOperation } from './host';
import type { PluginState } from './types';

const MIN = 60_000;
const T0 = Date.UTC(2026, 11, 17, 9);

const runningTimer = {
  id: 't2',
  title: 'Chapter two',
  mode: 'focus',
  status: 'running',
  startedAt: T0,
  segmentStartedAt: T0,
  elapsedMs: 0,
  durationMs: 25 * MIN,
};
const record = {
  id: 't1',
  title: 'Chapter one',
  target: { id: 'b1', title: 'Chapter one', date: '2026-12-16', provider: 'local' },
  startedAt: T0 - 2 * 60 * MIN,
  endedAt: T0 - 95 * MIN,
  durationMs: 25 * MIN,
  plannedMs: 25 * MIN,
  outcome: 'completed',
};

/** A workspace as the older front end saved it: one record per plugin. */
function legacyPlugins(pomodoroEnabled = true) {
  return {
    'zarp.pomodoro': {
      enabled: pomodoroEnabled,
      granted: ['storage', 'focus.record', 'calendar.read', 'menu-bar'],
      storage: { settings: { focus: 25, shortBreak: 5, longBreak: 15 }, timer: runningTimer, lastResult: null },
      records: [record],
      operations: [
        {
          id: 'op1',
          pluginId: 'zarp.pomodoro',
          command: 'settings',
          createdAt: T0 - 3 * 60 * MIN,
          source: 'user',
          status: 'applied',
          changes: [
            { key: 'settings', before: null, after: { focus: 25, shortBreak: 5, longBreak: 15 }, reversible: true },
          ],
        },
      ],
    },
    timeline: { enabled: true, granted: ['storage'], storage: { entries: [{ id: 'e1' }] }, records: [] },
    'zarp.usage': { enabled: true, granted: ['storage', 'usage.track'], storage: { rules: { dev: 'Emacs' } } },
  };
}

function load(plugins: unknown, now = T0 + 5 * MIN) {
  const store = createWorkspaceStore();
  store.setState(normalizeLoadedDocument({ plugins }, defaultWorkspaceState()));
  return { store, api: createPluginApi({ store, now: () => now, platform: 'macos' }) };
}

describe('the older per-plugin workspace shape', () => {
  it('loads with its running timer, focus records, history, grants and other plugins kept', () => {
    const { store, api } = load(legacyPlugins());
    const plugins = store.getState().plugins;
    expect(plugins.schemaVersion).toBe(1);
    expect(plugins.installations['zarp.pomodoro']).toMatchObject({
      version: '1.0.0',
      enabled: true,
      grants: ['storage', 'focus.record', 'calendar.read', 'menu-bar'],
    });
    expect(plugins.installations).toHaveProperty('zarp.file-graph');
    expect(plugins.installations['zarp.usage']).toMatchObject({ enabled: true });
    expect(pluginData(plugins, 'timeline').entries).toEqual([{ id: 'e1' }]);
    expect(pluginData(plugins, 'zarp.usage').rules).toEqual({ dev: 'Emacs' });

    // The tomato marks read the same records.
    expect(focusSummary(plugins.focusRecords, ['b1'])).toMatchObject({ count: 1, minutes: 25 });
    // The timer still runs and completes at its time.
    expect(focusContribution(plugins, 'tray', T0 + 5 * MIN)?.focus.timer).toMatchObject({
      id: 't2',
      status: 'running',
    });
    api.reconcilePluginTimers(T0 + 25 * MIN);
    expect(store.getState().plugins.focusRecords.map((r) => r.id)).toEqual(['t1', 't2']);

    // The old history is still undoable.
    const undone = undoPluginOperation(store.getState().plugins, 'op1');
    expect(pluginData(undone, 'zarp.pomodoro')).not.toHaveProperty('settings');
  });

  it('saves in the new shape, which loads back as it was', () => {
    const { store } = load(legacyPlugins());
    const saved = JSON.parse(JSON.stringify(documentOf(store.getState()).plugins)) as PluginState;
    expect(saved.schemaVersion).toBe(1);
    expect(saved.focusRecords).toEqual([{ ...record, pluginId: 'zarp.pomodoro' }]);
    expect(load(saved).store.getState().plugins).toEqual(store.getState().plugins);
  });

  it('a disabled plugin comes back disabled, its running timer paused at the load', () => {
    const { store } = load(legacyPlugins(false), T0 + 7 * MIN);
    const plugins = store.getState().plugins;
    expect(plugins.installations['zarp.pomodoro'].enabled).toBe(false);
    expect(pluginData(plugins, 'zarp.pomodoro').timer).toMatchObject({ status: 'paused' });
  });
});
