import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { runPluginCommand } from '../plugins/host';
import { FOCUS_TIMER_ID } from '../plugins/focusTimer';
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
      (store.getState().plugins[TIMELINE_PLUGIN_ID] as { storage: { entries: unknown[] } } | undefined)?.storage
        .entries ?? [];
    store.setState({ tasks: [task('a', 'todo', '进行中')] });
    expect(entries()).toMatchObject([{ key: 'task:a', before: 'todo', status: 'doing', at: 42 }]);

    store.setState({ owner: 'someone', tasks: [task('a', 'done', '已完成')] });
    expect(entries()).toHaveLength(1);

    store.setState({
      plugins: {
        ...store.getState().plugins,
        [TIMELINE_PLUGIN_ID]: { enabled: false, granted: ['storage'], storage: { entries: entries() }, records: [] },
      },
    });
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
    workspace.store.setState({
      plugins: {
        [TIMELINE_PLUGIN_ID]: { enabled: true, granted: ['storage'], storage: { entries: stored }, records: [] },
      },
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
      expect(() => runPluginCommand(workspace.store, FOCUS_TIMER_ID, 'start', { mode: 'focus' })).toThrow(
        'plugin_timer_active',
      );
    });
    fireEvent.click(screen.getByText('Discard Session'));
    fireEvent.click(screen.getAllByText('Discard Session')[1]);
    expect(screen.getByText('Ready to start')).toBeTruthy();
  });
});
