import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createWorkspaceStore } from '../workspace/store';
import { FOCUS_TIMER_ID } from './focusTimer';
import { pluginRecord, runDuePluginCommands, runPluginCommand, undoPluginOperation } from './host';
import { isFocusChange } from './operations';

const MIN = 60_000;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-12-17T09:00:00Z'));
});
afterEach(() => vi.useRealTimers());

function pomodoro() {
  const store = createWorkspaceStore();
  const run = (command: string, args: Record<string, unknown> = {}) =>
    runPluginCommand(store, FOCUS_TIMER_ID, command, args);
  const record = () => pluginRecord(store.getState(), FOCUS_TIMER_ID)!;
  const undo = (id: string) => undoPluginOperation(store, FOCUS_TIMER_ID, id);
  const failure = (fn: () => void) => {
    try {
      fn();
      return null;
    } catch (e) {
      return (e as Error).message;
    }
  };
  return { store, run, record, undo, failure };
}

describe('the plugin history', () => {
  it('notes each command that changed something, by whom, with its changes', () => {
    const { run, record, failure } = pomodoro();
    run('start', { mode: 'focus', title: 'Write', minutes: 1 });
    vi.advanceTimersByTime(30_000);
    run('pause');
    // A refused command changes nothing and is not noted.
    expect(failure(() => run('start', { mode: 'focus', title: 'Again' }))).toBe('plugin_timer_active');
    run('resume');
    const ops = record().operations;
    expect(ops.map((o) => [o.command, o.source, o.status])).toEqual([
      ['start', 'user', 'applied'],
      ['pause', 'user', 'applied'],
      ['resume', 'user', 'applied'],
    ]);
    // Starting changes the timer (and clears no result): not reversible.
    expect(ops[0].changes).toEqual([expect.objectContaining({ key: 'timer', before: null, reversible: false })]);
    expect(ops[0].pluginId).toBe(FOCUS_TIMER_ID);
    expect(ops[0].createdAt).toBe(Date.parse('2026-12-17T09:00:00Z'));
  });

  it('a completion when due is automatic; its record is a focus change that Undo removes', () => {
    const { store, run, record, undo } = pomodoro();
    run('start', { mode: 'focus', title: 'Write', minutes: 1 });
    vi.advanceTimersByTime(MIN);
    runDuePluginCommands(store, Date.now());
    const done = record().operations.at(-1)!;
    expect(done.source).toBe('automatic');
    const focus = done.changes.filter(isFocusChange);
    expect(focus).toHaveLength(1);
    expect(focus[0].after.title).toBe('Write');
    expect(record().records).toHaveLength(1);

    const lastResult = record().storage.lastResult;
    undo(done.id);
    expect(record().records).toEqual([]);
    // The timer and the last result stay as they are: they are not undone.
    expect(record().storage.lastResult).toEqual(lastResult);
    expect(record().operations.at(-1)!.status).toBe('undone');
  });

  it('undoes a settings change unless changed again since; refuses missing, undone and momentary ones', () => {
    const { run, record, undo, failure } = pomodoro();
    run('settings', { focus: 50, shortBreak: 10, longBreak: 20 });
    run('settings', { focus: 45, shortBreak: 10, longBreak: 20 });
    const [first, second] = record().operations;
    expect(first.changes).toEqual([
      { key: 'settings', before: null, after: { focus: 50, shortBreak: 10, longBreak: 20 }, reversible: true },
    ]);
    const before = record();
    expect(failure(() => undo(first.id))).toBe('plugin_history_conflict');
    expect(record()).toEqual(before);

    undo(second.id);
    expect(record().storage.settings).toEqual({ focus: 50, shortBreak: 10, longBreak: 20 });
    expect(failure(() => undo(second.id))).toBe('plugin_history_not_reversible');
    undo(first.id);
    expect(record().storage).not.toHaveProperty('settings');

    run('start', { mode: 'focus', title: '' });
    expect(failure(() => undo(record().operations.at(-1)!.id))).toBe('plugin_history_not_reversible');
    expect(failure(() => undo('no-such-operation'))).toBe('plugin_history_missing');
  });

  it('a record changed or gone since its operation is a conflict', () => {
    const { store, run, record, undo, failure } = pomodoro();
    run('start', { mode: 'focus', title: 'Write', minutes: 1 });
    vi.advanceTimersByTime(2 * MIN);
    run('finish');
    const finished = record().operations.at(-1)!;
    const stored = store.getState().plugins[FOCUS_TIMER_ID] as { records: { title: string }[] };
    store.setState({
      plugins: { [FOCUS_TIMER_ID]: { ...stored, records: [{ ...stored.records[0], title: 'Renamed' }] } },
    });
    expect(failure(() => undo(finished.id))).toBe('plugin_history_conflict');
    expect(record().records).toHaveLength(1);
  });
});
