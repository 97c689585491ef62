import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createWorkspaceStore } from '../../workspace/store';
import { createPluginApi, focusContribution } from '../api';
import { installPlugin } from '../host';
import type { PluginContext } from '../types';
import { execute, project, readTimer, suspend, type FocusRecord } from './pomodoro';

const MIN = 60_000;

/** A context over plain values, with the page's clock (faked in these tests). */
function context() {
  const values: Record<string, unknown> = {};
  const records: FocusRecord[] = [];
  let ids = 0;
  const ctx: PluginContext = {
    read: (key) => values[key] ?? null,
    write: (key, value) => {
      values[key] = value;
    },
    now: () => Date.now(),
    id: () => `t${++ids}`,
    target: (id) => {
      if (id !== 'b1') throw new Error('plugin_target_missing');
      return { id, identity: 'b1', title: 'Write intro', date: '2026-12-17', provider: 'local' };
    },
    recordFocus: (r) => records.push(r as unknown as FocusRecord),
  };
  const view = () => project({ data: values, focusRecords: [], now: Date.now() });
  return { ctx, values, records, view, timer: () => readTimer(values.timer) };
}

const errorOf = (run: () => void) => {
  try {
    run();
    return null;
  } catch (e) {
    return (e as Error).message;
  }
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-12-17T09:00:00Z'));
});
afterEach(() => vi.useRealTimers());

describe('the focus timer', () => {
  it('moves between its states by the table of commands', () => {
    const { ctx, timer, values, records } = context();
    // [command, args, advance before (ms), expected status or null, error]
    const steps: [string, Record<string, unknown>, number, string | null, string | null][] = [
      ['pause', {}, 0, null, 'plugin_timer_missing'],
      ['start', { minutes: 181 }, 0, null, 'plugin_duration_invalid'],
      ['start', { minutes: 0 }, 0, null, 'plugin_duration_invalid'],
      ['start', { mode: 'break' }, 0, null, 'plugin_invalid_command'],
      ['start', { targetId: 'gone' }, 0, null, 'plugin_target_missing'],
      ['start', { targetId: 'b1' }, 0, 'running', null],
      ['start', {}, 0, 'running', 'plugin_timer_active'],
      ['pause', {}, 5 * MIN, 'paused', null],
      ['pause', {}, 1 * MIN, 'paused', null], // not running: nothing
      ['resume', {}, 10 * MIN, 'running', null], // paused time does not count
      ['duration', { minutes: 5 }, 1 * MIN, 'running', 'plugin_duration_invalid'], // 6 minutes run already
      ['duration', { minutes: 30 }, 0, 'running', null],
      ['rewind', {}, 0, 'running', 'plugin_invalid_command'],
      ['finish', {}, 0, null, null],
    ];
    for (const [command, args, advance, status, error] of steps) {
      vi.advanceTimersByTime(advance);
      expect(
        errorOf(() => execute(ctx, command, args)),
        command,
      ).toBe(error);
      expect(timer()?.status ?? null, command).toBe(status);
    }
    expect(records).toHaveLength(1);
    expect(records[0]).toMatchObject({
      title: 'Write intro',
      durationMs: 6 * MIN,
      plannedMs: 30 * MIN,
      outcome: 'ended',
    });
    expect(values.lastResult).toMatchObject({ mode: 'focus', nextMode: 'focus', durationMs: 6 * MIN });
  });

  it('completes at its due time, not before and not while paused', () => {
    const { ctx, timer, records, values, view } = context();
    execute(ctx, 'start', { minutes: 25, title: '  Deep work  ' });
    expect(timer()?.title).toBe('Deep work');
    const due = view().due!;
    expect(due).toEqual({ at: Date.now() + 25 * MIN, command: 'complete' });
    vi.advanceTimersByTime(24 * MIN);
    execute(ctx, 'complete');
    expect(timer()).not.toBeNull();
    vi.advanceTimersByTime(2 * MIN);
    execute(ctx, 'complete');
    expect(timer()).toBeNull();
    expect(records[0]).toMatchObject({ outcome: 'completed', durationMs: 25 * MIN, endedAt: due.at });
    expect(values.lastResult).toMatchObject({ nextMode: 'short-break', endedAt: due.at });
  });

  it('a pause after the time is up completes instead of pausing', () => {
    const { ctx, timer, records } = context();
    execute(ctx, 'start', { minutes: 1 });
    vi.advanceTimersByTime(90_000);
    execute(ctx, 'pause');
    expect(timer()).toBeNull();
    expect(records[0].outcome).toBe('completed');
  });

  it('records focus only after a second, but clears the timer either way', () => {
    const { ctx, timer, records } = context();
    execute(ctx, 'start', {});
    vi.advanceTimersByTime(500);
    execute(ctx, 'finish');
    expect(timer()).toBeNull();
    expect(records).toHaveLength(0);
    execute(ctx, 'start', {});
    vi.advanceTimersByTime(30_000);
    execute(ctx, 'finish');
    expect(records.map((r) => r.outcome)).toEqual(['ended']);
  });

  it('short needs a paused focus timer and starts five minutes; reset, skip and cancel', () => {
    const { ctx, timer, values } = context();
    execute(ctx, 'start', { minutes: 50 });
    expect(errorOf(() => execute(ctx, 'short', {}))).toBe('plugin_timer_missing');
    execute(ctx, 'pause');
    execute(ctx, 'short', { minutes: 99 });
    expect(timer()).toMatchObject({ durationMs: 5 * MIN, status: 'running' });
    execute(ctx, 'reset');
    expect(timer()).toMatchObject({ status: 'paused', elapsedMs: 0, segmentStartedAt: null });
    execute(ctx, 'skip', {});
    expect(values.lastResult).toMatchObject({ nextMode: 'short-break' });
    execute(ctx, 'start', {});
    execute(ctx, 'cancel');
    expect(timer()).toBeNull();
    expect(errorOf(() => execute(ctx, 'cancel'))).toBe('plugin_timer_missing');
  });

  it('short records the paused focus and starts a five-minute break; skip without a timer moves to the next mode', () => {
    const { ctx, timer, records, values } = context();
    execute(ctx, 'start', { minutes: 25 });
    vi.advanceTimersByTime(7 * MIN);
    execute(ctx, 'pause');
    execute(ctx, 'short', { mode: 'long-break' });
    expect(records).toMatchObject([{ durationMs: 7 * MIN, outcome: 'ended' }]);
    expect(timer()).toMatchObject({ mode: 'long-break', durationMs: 5 * MIN, status: 'running' });
    execute(ctx, 'cancel');
    execute(ctx, 'skip', { mode: 'short-break' });
    expect(values.lastResult).toEqual({ mode: 'short-break', endedAt: Date.now(), nextMode: 'focus' });
    expect(errorOf(() => execute(ctx, 'skip', { mode: 'nap' }))).toBe('plugin_invalid_command');
  });

  it('reads broken stored values as defaults or no timer, and suspends a running timer', () => {
    expect(
      readTimer({
        id: 'x',
        title: '',
        mode: 'focus',
        status: 'paused',
        startedAt: 0,
        segmentStartedAt: null,
        elapsedMs: 0,
        durationMs: 30_000,
      }),
    ).toBeNull();
    const { ctx, values, view } = context();
    values.settings = { focus: 500, shortBreak: 7, longBreak: 'x' };
    expect(view().focus.settings).toEqual({ focus: 25, shortBreak: 7, longBreak: 15 });
    execute(ctx, 'start', {});
    vi.advanceTimersByTime(3 * MIN);
    const suspended = suspend(values, Date.now());
    expect(readTimer(suspended.timer)).toMatchObject({ status: 'paused', elapsedMs: 3 * MIN });
  });
});

describe('the focus timer through the host', () => {
  it('is offered on the island and the tray and completes when due', () => {
    const store = createWorkspaceStore();
    const api = createPluginApi({ store, platform: 'macos' });
    const island = () => focusContribution(store.getState().plugins, 'island', Date.now());
    expect(island()?.contributionId).toBe('island');
    const call = { pluginId: 'zarp.pomodoro', contributionId: 'island', command: 'start' };
    api.runPluginContribution('island', call, { minutes: 1 });
    const tray = focusContribution(store.getState().plugins, 'tray', Date.now())!;
    expect(tray.focus.timer?.status).toBe('running');
    expect(() => api.runPluginContribution('tray', { ...call, contributionId: 'tray' })).toThrow(
      'plugin_permission_denied',
    );
    expect(() =>
      api.runPluginContribution('tray', { ...call, contributionId: 'tray', command: 'pause', instanceId: 'old' }),
    ).toThrow('plugin_target_missing');
    vi.advanceTimersByTime(MIN);
    api.reconcilePluginTimers(Date.now());
    const focus = island()!.focus;
    expect(focus.timer).toBeNull();
    expect(focus.records).toHaveLength(1);
    expect(focus.records[0]).toMatchObject({ pluginId: 'zarp.pomodoro', outcome: 'completed' });
  });

  it('a plugin without "menu-bar" offers no island contribution', () => {
    const store = createWorkspaceStore();
    store.setState({
      plugins: installPlugin(store.getState().plugins, 'zarp.pomodoro', ['storage', 'focus.record'], 'macos', 0),
    });
    expect(focusContribution(store.getState().plugins, 'island')).toBeNull();
  });
});
