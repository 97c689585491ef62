import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createWorkspace } from '../../workspace/workspace';
import { OPEN_PLUGIN_EVENT, createPluginApi } from '../api';
import { setPluginEnabled } from '../host';
import { PomodoroHeader } from './PomodoroHeader';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-12-17T09:00:00Z'));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('the pomodoro in the header', () => {
  it('shows the time left while a timer exists, marks a pause, and O opens the page only while active', () => {
    const workspace = createWorkspace();
    const { store } = workspace;
    const opened: unknown[] = [];
    const onOpen = (event: Event) => opened.push((event as CustomEvent).detail);
    window.addEventListener(OPEN_PLUGIN_EVENT, onOpen);
    render(<PomodoroHeader workspace={workspace} locale="en" />);
    expect(screen.queryByText(/View Pomodoro/)).toBeNull();

    const api = createPluginApi({ store });
    act(() => api.runPluginCommand('zarp.pomodoro', 'start', { minutes: 25 }));
    act(() => void vi.advanceTimersByTime(61_500));
    expect(screen.getByRole('button').textContent).toBe('View Pomodoro 23:59');
    act(() => api.runPluginCommand('zarp.pomodoro', 'pause'));
    expect(screen.getByRole('button').textContent).toBe('View Pomodoro 23:59 · Paused');

    fireEvent.keyDown(window, { key: 'o' });
    fireEvent.click(screen.getByRole('button'));
    expect(opened).toEqual(['zarp.pomodoro', 'zarp.pomodoro']);
    act(() => store.setState({ plugins: setPluginEnabled(store.getState().plugins, 'zarp.pomodoro', false, 1) }));
    fireEvent.keyDown(window, { key: 'o' });
    expect(opened).toHaveLength(2);
    expect(screen.queryByRole('button')).toBeNull();
    window.removeEventListener(OPEN_PLUGIN_EVENT, onOpen);
  });
});
