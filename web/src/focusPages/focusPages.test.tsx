import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createPluginApi } from '../plugins/api';
import { FOCUS_TIMER_ID } from '../plugins/builtin/pomodoro';
import { pluginData, setPluginEnabled } from '../plugins/host';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import { createWorkspaceStore } from '../workspace/store';
import type { Task } from '../workspace/records';
import { PomodoroPanel } from './PomodoroPanel';
import { TimelinePanel } from './TimelinePanel';
import { followTimeline, TIMELINE_PLUGIN_ID } from './timelinePlugin';

afterEach(cleanup);

const task = (id: string, status: string, inboxStage: string): Task => ({
  id,
  projectId: '',
  title: id,
  hours: 1,
  status,
  inboxStage,
});

describe('the timeline recorder', () => {
  it('appends an entry per changed status while the plugin is usable, and starts afresh on a workspace switch', () => {
    const store = createWorkspaceStore();
    store.setState({ tasks: [task('a', 'todo', '待办')], owner: 'local' });
    const stop = followTimeline(store, () => 42);
    const entries = () =>
      (pluginData(store.getState().plugins, TIMELINE_PLUGIN_ID).entries as unknown[] | undefined) ?? [];
    store.setState({ tasks: [task('a', 'todo', '进行中')] });
    expect(entries()).toMatchObject([{ key: 'task:a', before: 'todo', status: 'doing', at: 42 }]);

    store.setState({ owner: 'someone', tasks: [task('a', 'done', '已完成')] });
    expect(entries()).toHaveLength(1);

    store.setState({ plugins: setPluginEnabled(store.getState().plugins, TIMELINE_PLUGIN_ID, false, 0) });
    store.setState({ tasks: [task('a', 'todo', '待办')] });
    expect(entries()).toHaveLength(1);
    stop();
  });
});

describe('the timeline page', () => {
  it('shows a hundred entries at a time and starts again at a hundred when the search changes', () => {
    const workspace = createWorkspace();
    const stored = Array.from({ length: 250 }, (_, i) => ({
      id: `e${i}`,
      key: 'task:a',
      at: 1_700_000_000_000 + i * 60_000,
      title: `Entry ${i}`,
      targetId: 'a',
      target: 'task',
      status: i % 2 ? 'done' : 'todo',
      before: i % 2 ? 'todo' : 'done',
      tags: [],
    }));
    const plugins = workspace.store.getState().plugins;
    workspace.store.setState({
      plugins: { ...plugins, data: { ...plugins.data, [TIMELINE_PLUGIN_ID]: { entries: stored } } },
    });
    render(
      <WorkspaceProvider workspace={workspace}>
        <TimelinePanel onOpen={() => undefined} locale="en" />
      </WorkspaceProvider>,
    );
    const rows = () => document.querySelectorAll('.timeline-entry').length;
    expect(rows()).toBe(100);
    fireEvent.click(screen.getByText('More Entries'));
    expect(rows()).toBe(200);
    fireEvent.click(screen.getByText('More Entries'));
    expect(rows()).toBe(250);
    expect(screen.queryByText('More Entries')).toBeNull();
    fireEvent.change(screen.getByPlaceholderText('Search entries, projects or tags…'), { target: { value: 'entry' } });
    expect(rows()).toBe(100);
    expect(screen.getAllByText('Reopened')).toHaveLength(50);
  });
});

describe('the pomodoro page', () => {
  it('starts, pauses and resumes through the plugin and shows the dial', () => {
    const workspace = createWorkspace();
    const now = new Date(2026, 5, 10, 9).getTime();
    render(
      <WorkspaceProvider workspace={workspace}>
        <PomodoroPanel onMarket={() => undefined} locale="en" fixedNow={now} />
      </WorkspaceProvider>,
    );
    expect(screen.getByText('25:00')).toBeTruthy();
    expect(screen.getByText('Ready to start')).toBeTruthy();
    fireEvent.click(screen.getByText('Start'));
    expect(screen.getByText('Running')).toBeTruthy();
    fireEvent.click(screen.getByText('Pause'));
    expect(screen.getByText('Paused')).toBeTruthy();
    // A second start while a timer exists is refused with the plugin's text.
    act(() => {
      expect(() =>
        createPluginApi({ store: workspace.store }).runPluginCommand(FOCUS_TIMER_ID, 'start', { mode: 'focus' }),
      ).toThrow('plugin_timer_active');
    });
    fireEvent.click(screen.getByText('Discard Session'));
    fireEvent.click(screen.getAllByText('Discard Session')[1]);
    expect(screen.getByText('Ready to start')).toBeTruthy();
  });

  it('lists the operations newest first with their changes, and undoes a record or a settings change', () => {
    const workspace = createWorkspace();
    const now = new Date(2026, 5, 10, 9).getTime();
    const run = (command: string, args: Record<string, unknown>, at: number) =>
      createPluginApi({ store: workspace.store }).runPluginCommand(FOCUS_TIMER_ID, command, args, at);
    run('settings', { focus: 50, shortBreak: 10, longBreak: 20 }, now);
    run('start', { mode: 'focus', title: 'Write' }, now);
    run('finish', {}, now + 10 * 60_000);
    render(
      <WorkspaceProvider workspace={workspace}>
        <PomodoroPanel onMarket={() => undefined} locale="en" fixedNow={now} />
      </WorkspaceProvider>,
    );
    fireEvent.click(screen.getByRole('tab', { name: 'Operation History' }));
    const rows = () => [...document.querySelectorAll('.pomodoro-history li')];
    expect(rows().map((li) => li.querySelector('strong')?.textContent)).toEqual([
      'Finish timer',
      'Start timer',
      'Change timer settings',
    ]);
    expect(rows()[0].textContent).toContain('User action');
    // The start changed only the timer: shown, but not undone.
    expect(rows()[1].textContent).not.toContain('Undo');
    fireEvent.click(rows()[2].querySelector('button[aria-expanded]')!);
    expect(rows()[2].querySelector('dl')?.textContent).toBe(
      'Timer SettingsBefore：25 / 5 / 15 → After：50 / 10 / 20 minutes',
    );
    fireEvent.click(rows()[0].querySelector('button[aria-expanded]')!);
    expect(rows()[0].querySelector('dl')?.textContent).toBe(
      'PomodoroBefore：Running → After：Session finishedFocus RecordsBefore：No record → After：Write · 10 minutes',
    );

    fireEvent.click(screen.getByRole('tab', { name: 'Focus Records' }));
    fireEvent.click(screen.getByText('Undo'));
    expect(screen.getByText('No focus records yet')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Operation History' }));
    expect(rows()[0].textContent).toContain('Undone');

    // Settings changed again since: the first change cannot be undone.
    act(() => run('settings', { focus: 40, shortBreak: 10, longBreak: 20 }, now));
    const settingsRow = rows().at(-1)!;
    fireEvent.click([...settingsRow.querySelectorAll('button')].find((b) => b.textContent === 'Undo')!);
    expect(
      screen.getByText('Data has changed since this operation. Undo was stopped to preserve your changes.'),
    ).toBeTruthy();
  });
});
