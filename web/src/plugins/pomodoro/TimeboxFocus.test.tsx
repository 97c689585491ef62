import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { Block } from '../../workspace/records';
import { createWorkspace } from '../../workspace/workspace';
import { OPEN_PLUGIN_EVENT, createPluginApi } from '../api';
import { pluginData, uninstallPlugin } from '../host';
import { TimeboxFocus } from './TimeboxFocus';

afterEach(cleanup);

const block: Block = {
  id: 'b1',
  title: 'Write intro',
  date: '2026-12-17',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
};

describe('the pomodoro on a timebox', () => {
  it('starts a linked focus timer and opens the page; then only opens it; and sums the completed records', () => {
    const workspace = createWorkspace();
    const { store } = workspace;
    store.setState({ blocks: [block] });
    const opened: unknown[] = [];
    const onOpen = (event: Event) => opened.push((event as CustomEvent).detail);
    window.addEventListener(OPEN_PLUGIN_EVENT, onOpen);
    render(<TimeboxFocus workspace={workspace} item={{ id: 'b1', block }} locale="en" />);

    fireEvent.click(screen.getByText('Start Pomodoro'));
    const timer = pluginData(store.getState().plugins, 'zarp.pomodoro').timer as { target: { id: string } };
    expect(timer.target).toMatchObject({ id: 'b1', title: 'Write intro' });
    expect(opened).toEqual(['zarp.pomodoro']);
    fireEvent.click(screen.getByText('View Pomodoro'));
    expect(opened).toHaveLength(2);

    const api = createPluginApi({ store });
    act(() => api.reconcilePluginTimers(Date.now() + 25 * 60_000));
    expect(screen.getByText(/Completed 1 pomodoros · 25 minutes/)).toBeTruthy();
    window.removeEventListener(OPEN_PLUGIN_EVENT, onOpen);

    // Without the plugin the button goes; the summary of what was recorded stays.
    act(() => store.setState({ plugins: uninstallPlugin(store.getState().plugins, 'zarp.pomodoro', false, 1) }));
    expect(screen.queryByText('Start Pomodoro')).toBeNull();
    expect(screen.getByText(/Completed 1 pomodoros/)).toBeTruthy();
  });

  it('shows the failure of a target outside the visible calendars', () => {
    const workspace = createWorkspace();
    render(<TimeboxFocus workspace={workspace} item={{ id: 'gone' }} locale="en" />);
    fireEvent.click(screen.getByText('Start Pomodoro'));
    expect(screen.getByRole('alert').textContent).toBe(
      'This timebox no longer exists or is outside the visible calendars.',
    );
  });
});
