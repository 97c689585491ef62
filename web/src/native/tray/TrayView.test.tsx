import { fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { TrayView, countdownText, type TraySnapshot } from './TrayView';

const row = (id: string, startMin: number, endMin: number) => ({
  id,
  title: `Event ${id}`,
  date: '2026-12-17',
  startMin,
  endMin,
  local: true,
  provider: 'local',
  category: 'meeting',
});

describe('the web tray page', () => {
  it('shows the event in progress, the next ones, and sends its actions', () => {
    const now = new Date(2026, 11, 17, 10, 20, 30).getTime();
    const snapshot: TraySnapshot = {
      focus: row('a', 600, 660),
      upcoming: [row('b', 700, 720)],
      pluginFocus: {
        pluginId: 'zarp.pomodoro',
        contributionId: 'tray',
        instanceId: 't1',
        workspaceEpoch: 2,
        title: ' ',
        status: 'paused',
        deadline: null,
        remainingMs: 61_500,
      },
    };
    const send = vi.fn();
    render(<TrayView snapshot={snapshot} now={now} locale="en" send={send} />);
    expect(screen.getByText('In progress')).toBeTruthy();
    expect(screen.getByText('10:00–11:00 · 40 min left')).toBeTruthy();
    expect(screen.getByTestId('tray-timer-left').textContent).toBe('Paused · 01:02');
    expect(screen.getByText('Pomodoro')).toBeTruthy();
    fireEvent.click(screen.getByText('Resume'));
    expect(send).toHaveBeenLastCalledWith('plugin-resume', null, '2:t1');
    fireEvent.click(screen.getByText('Event b'));
    expect(send).toHaveBeenLastCalledWith('open-event', snapshot.upcoming[0]);
    const field = screen.getByTestId('tray-capture');
    fireEvent.change(field, { target: { value: '  an idea ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(send).toHaveBeenLastCalledWith('capture', null, 'an idea');
  });

  it('says so when nothing is scheduled', () => {
    render(<TrayView snapshot={{ focus: null, upcoming: [], pluginFocus: null }} now={0} locale="zh" send={vi.fn()} />);
    expect(screen.getByText('今天没有更多安排')).toBeTruthy();
    expect(screen.getByText('没有后续安排')).toBeTruthy();
    expect(countdownText(60_001)).toBe('01:01');
  });
});
