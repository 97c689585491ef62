import { describe, expect, it } from 'vitest';
import { createWorkspaceStore } from '../workspace/store';
import { createPluginApi } from './api';
import {
  defaultPluginState,
  executePluginCommand,
  installPlugin,
  isPluginActive,
  pluginData,
  setPluginEnabled,
  undoPluginOperation,
  uninstallPlugin,
} from './host';
import { pluginsForSave, restorePlugins } from './restore';
import type { PluginState } from './types';

const MIN = 60_000;
const T0 = Date.UTC(2026, 11, 17, 9);

/** Runs pomodoro commands on a plain state with a counter for ids. */
function pomodoro(state: PluginState = defaultPluginState()) {
  let ids = 0;
  let current = state;
  const run = (command: string, args: Record<string, unknown> = {}, at = T0) =>
    (current = executePluginCommand(current, 'zarp.pomodoro', command, args, [], {
      now: at,
      id: () => `id${++ids}`,
    }));
  return { run, state: () => current, set: (s: PluginState) => (current = s) };
}

const failure = (run: () => unknown) => {
  try {
    run();
    return null;
  } catch (e) {
    return (e as Error).message;
  }
};

describe('running commands', () => {
  it('a command that writes what is already stored leaves no operation and the same state object', () => {
    const p = pomodoro();
    p.run('settings', { focus: 30, shortBreak: 5, longBreak: 15 });
    const before = p.state();
    expect(p.run('settings', { focus: 30, shortBreak: 5, longBreak: 15 })).toBe(before);
    expect(before.operations).toHaveLength(1);
    // "complete" before the end time changes nothing either.
    p.run('start', { minutes: 25 });
    const running = p.state();
    expect(p.run('complete', {}, T0 + 10 * MIN)).toBe(running);
  });

  it('two writes of one key in a command are one change: the first before, the last after', () => {
    const p = pomodoro();
    p.run('start', { minutes: 25, title: 'Write' });
    p.run('skip', {}, T0 + 5 * MIN);
    const skip = p.state().operations.at(-1)!;
    const lastResult = skip.changes.filter((c) => c.kind === 'storage' && c.key === 'lastResult');
    expect(lastResult).toHaveLength(1);
    expect(lastResult[0]).toMatchObject({
      before: null,
      after: { mode: 'focus', nextMode: 'short-break', endedAt: T0 + 5 * MIN },
      reversible: false,
    });
    expect(skip.changes.map((c) => c.kind)).toEqual(['storage', 'storage', 'focus']);
  });

  it('refuses by the installation: not installed, disabled, a required grant missing', () => {
    const base = defaultPluginState();
    const withPomodoro = (changed: object): PluginState => ({
      ...base,
      installations: { ...base.installations, 'zarp.pomodoro': { ...base.installations['zarp.pomodoro'], ...changed } },
    });
    const cases: [string, PluginState, string][] = [
      ['not installed', uninstallPlugin(base, 'zarp.pomodoro', false, T0), 'plugin_not_installed'],
      ['disabled', withPomodoro({ enabled: false }), 'plugin_disabled'],
      ['another version', withPomodoro({ version: '0.9.0' }), 'plugin_disabled'],
      ['without "focus.record"', withPomodoro({ grants: ['storage'] }), 'plugin_permission_denied'],
    ];
    for (const [name, state, code] of cases)
      expect(
        failure(() => pomodoro(state).run('start')),
        name,
      ).toBe(code);
    // Linking a timebox needs "calendar.read" even though the plugin is otherwise usable.
    const unlinked = withPomodoro({ grants: ['storage', 'focus.record'] });
    expect(failure(() => pomodoro(unlinked).run('start', { targetId: 'b1' }))).toBe('plugin_permission_denied');
  });
});

describe('undo', () => {
  it('stops at a record changed elsewhere, refuses a timer-only operation, and a second undo', () => {
    const p = pomodoro();
    p.run('start', { minutes: 25 });
    p.run('finish', {}, T0 + 10 * MIN);
    const finish = p.state().operations.at(-1)!;
    const start = p.state().operations[0];

    const edited: PluginState = {
      ...p.state(),
      focusRecords: p.state().focusRecords.map((r) => ({ ...r, title: 'edited' })),
    };
    expect(failure(() => undoPluginOperation(edited, finish.id))).toBe('plugin_history_conflict');
    expect(failure(() => undoPluginOperation(p.state(), start.id))).toBe('plugin_history_not_reversible');

    const undone = undoPluginOperation(p.state(), finish.id);
    expect(undone.focusRecords).toEqual([]);
    // The timer stays finished: its changes are not reversible.
    expect(pluginData(undone, 'zarp.pomodoro').timer).toBeNull();
    expect(failure(() => undoPluginOperation(undone, finish.id))).toBe('plugin_history_missing');
  });

  it('puts a settings change back', () => {
    const p = pomodoro();
    p.run('settings', { focus: 40, shortBreak: 5, longBreak: 15 });
    p.run('settings', { focus: 50, shortBreak: 5, longBreak: 15 });
    const [first, second] = p.state().operations;
    expect(failure(() => undoPluginOperation(p.state(), first.id))).toBe('plugin_history_conflict');
    const back = undoPluginOperation(p.state(), second.id);
    expect(pluginData(back, 'zarp.pomodoro').settings).toMatchObject({ focus: 40 });
  });
});

describe('installation', () => {
  it('refuses what the platform or the manifest does not allow', () => {
    const base = defaultPluginState();
    const cases: [string, () => unknown, string][] = [
      [
        '"menu-bar" on the web',
        () => installPlugin(base, 'zarp.pomodoro', ['storage', 'focus.record', 'menu-bar'], 'web', T0),
        'plugin_permission_denied',
      ],
      [
        'a desktop-only plugin on the web',
        () => installPlugin(base, 'zarp.usage', ['storage', 'usage.track'], 'web', T0),
        'plugin_incompatible',
      ],
      [
        'a desktop on another system',
        () => installPlugin(base, 'zarp.blocks', ['storage'], 'unknown-desktop', T0),
        'plugin_incompatible',
      ],
      [
        'a required grant missing',
        () => installPlugin(base, 'zarp.pomodoro', ['storage'], 'macos', T0),
        'plugin_permission_denied',
      ],
      [
        'a grant the manifest does not name',
        () => installPlugin(base, 'zarp.blocks', ['storage', 'screen.read'], 'macos', T0),
        'plugin_permission_denied',
      ],
      ['an unknown plugin', () => installPlugin(base, 'nanocycle', [], 'macos', T0), 'plugin_incompatible'],
    ];
    for (const [name, run, code] of cases) expect(failure(run), name).toBe(code);
    // The desktop program counts as macOS, so the desktop-only plugins install in it.
    expect(
      isPluginActive(installPlugin(base, 'zarp.usage', ['storage', 'usage.track'], 'macos', T0), 'zarp.usage'),
    ).toBe(true);
  });

  it('enabling an installation of another version is refused until the plugin is installed again', () => {
    const base = defaultPluginState();
    const old: PluginState = {
      ...base,
      installations: {
        ...base.installations,
        'zarp.blocks': { version: '0.9.0', enabled: false, grants: ['storage'], installedAt: 5, aiEnabled: false },
      },
    };
    expect(failure(() => setPluginEnabled(old, 'zarp.blocks', true, T0))).toBe('plugin_permission_denied');
    const again = installPlugin(old, 'zarp.blocks', ['storage'], 'web', T0);
    expect(again.installations['zarp.blocks']).toMatchObject({ version: '1.0.0', enabled: true, installedAt: 5 });
    expect(again.lifecycle.at(-1)).toMatchObject({ action: 'permissions', before: { version: '0.9.0' } });
    expect(setPluginEnabled(again, 'zarp.blocks', true, T0)).toBe(again);
  });

  it('disabling pauses a running timer; uninstalling with erase drops data, records and operations, not the lifecycle', () => {
    const p = pomodoro();
    p.run('start', { minutes: 25 });
    p.run('finish', {}, T0 + 2 * MIN);
    p.run('start', { minutes: 25 }, T0 + 3 * MIN);
    const off = setPluginEnabled(p.state(), 'zarp.pomodoro', false, T0 + 8 * MIN);
    expect(pluginData(off, 'zarp.pomodoro').timer).toMatchObject({ status: 'paused', elapsedMs: 5 * MIN });
    const kept = uninstallPlugin(off, 'zarp.pomodoro', false, T0 + 9 * MIN);
    expect(kept.focusRecords).toHaveLength(1);
    const erased = uninstallPlugin(off, 'zarp.pomodoro', true, T0 + 9 * MIN);
    expect([erased.data['zarp.pomodoro'], erased.focusRecords, erased.operations]).toEqual([undefined, [], []]);
    expect(erased.lifecycle.map((e) => e.action)).toEqual(['disable', 'uninstall']);
  });
});

describe('restoring and saving', () => {
  it('a newer schema is kept aside and written back unchanged', () => {
    const stored = { schemaVersion: 2, whatever: { nested: [1, 2] } };
    const state = restorePlugins(stored);
    expect(state.installations).toEqual(defaultPluginState().installations);
    expect(pluginsForSave(state)).toBe(stored);
    expect(pluginsForSave(state)).toBe(pluginsForSave(state));
  });

  it('an installation of a plugin this front end does not know survives a load and a save', () => {
    const stored = {
      ...defaultPluginState(),
      installations: {
        ...defaultPluginState().installations,
        'zarp.future': { version: '3.0.0', enabled: true, grants: ['storage'], installedAt: 1, aiEnabled: false },
      },
    };
    const saved = pluginsForSave(restorePlugins(stored)) as PluginState;
    expect(saved.installations['zarp.future']).toEqual(stored.installations['zarp.future']);
    expect(saved).not.toHaveProperty('preserved');
    expect(restorePlugins(saved).installations).not.toHaveProperty('zarp.future');
  });

  it('an uninstalled default plugin does not come back at the next load', () => {
    const removed = uninstallPlugin(defaultPluginState(), 'zarp.pomodoro', false, T0);
    expect(restorePlugins(JSON.parse(JSON.stringify(removed))).installations).not.toHaveProperty('zarp.pomodoro');
    expect(restorePlugins({ schemaVersion: 1 }).installations).toHaveProperty('zarp.pomodoro');
  });

  it('normalises installations: unknown grants dropped, disabled without a required grant, its timer paused', () => {
    const p = pomodoro();
    p.run('start', { minutes: 25 });
    const stored = JSON.parse(JSON.stringify(p.state())) as PluginState;
    stored.installations['zarp.pomodoro'].grants = ['storage', 'usage.track', 'storage'] as never;
    stored.installations['zarp.blocks'] = { version: 1 } as never;
    const state = restorePlugins(stored, T0 + 4 * MIN);
    expect(state.installations['zarp.pomodoro']).toMatchObject({ enabled: false, grants: ['storage'] });
    expect(state.installations).not.toHaveProperty('zarp.blocks');
    expect(pluginData(state, 'zarp.pomodoro').timer).toMatchObject({ status: 'paused', elapsedMs: 4 * MIN });
    for (const value of [null, [], 'x', { schemaVersion: '1' }])
      expect(restorePlugins(value)).toEqual(defaultPluginState());
  });
});

describe('running a contribution', () => {
  it("refuses a finished timer's instance and a stale workspace epoch", () => {
    const store = createWorkspaceStore();
    let epoch = 3;
    const api = createPluginApi({ store, now: () => T0, epoch: () => epoch, platform: 'macos' });
    const island = { pluginId: 'zarp.pomodoro', contributionId: 'island' };
    api.runPluginContribution('island', { ...island, command: 'start' });
    const timerId = (pluginData(store.getState().plugins, 'zarp.pomodoro').timer as { id: string }).id;
    api.runPluginContribution('island', { ...island, command: 'finish', instanceId: timerId });
    expect(
      failure(() => api.runPluginContribution('island', { ...island, command: 'pause', instanceId: timerId })),
    ).toBe('plugin_target_missing');
    epoch = 4;
    expect(failure(() => api.runPluginContribution('island', { ...island, command: 'start', workspaceEpoch: 3 }))).toBe(
      'plugin_request_expired',
    );
    expect(failure(() => api.runPluginContribution('island', { ...island, command: 'reset' }))).toBe(
      'plugin_permission_denied',
    );
  });
});
