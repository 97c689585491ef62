import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { FOCUS_TIMER_ID, type FocusRecord } from '../plugins/builtin/pomodoro';
import { restorePlugins } from '../plugins/restore';
import type { Block } from '../workspace/records';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import { setDailyNoteOpener } from './dailyNoteOpener';
import { DailyNoteButton, FocusMark, scheduledMinutes } from './DayHeaderFacts';
import { blockItem } from './items';

afterEach(cleanup);

const block = (fields: Partial<Block>): Block => ({
  id: 'b1',
  title: 'Deep work',
  date: '2026-12-16',
  startMin: 540,
  endMin: 630,
  category: 'focus',
  status: 'confirmed',
  ...fields,
});

const record = (id: string, targetId: string, minutes: number): FocusRecord => ({
  id,
  title: 'Deep work',
  target: { id: targetId, title: 'Deep work', date: '2026-12-16', provider: 'local' },
  startedAt: 0,
  endedAt: minutes * 60_000,
  durationMs: minutes * 60_000,
  plannedMs: 25 * 60_000,
  outcome: 'completed',
});

describe('day facts', () => {
  it('counts the hours of confirmed timed local blocks only', () => {
    const items = [
      blockItem(block({ id: 'a' })),
      blockItem(block({ id: 'b', startMin: 700, endMin: 730 })),
      blockItem(block({ id: 'c', status: 'suggested' })),
      blockItem(block({ id: 'd', allDay: true, startMin: 0, endMin: 1440 })),
    ];
    expect(scheduledMinutes(items)).toBe(120);
  });

  it('labels the note button by whether the day has notes and opens the day through the registered opener', () => {
    const workspace = createWorkspace();
    const opened: string[] = [];
    render(
      <WorkspaceProvider workspace={workspace}>
        <DailyNoteButton date="2026-12-16" />
      </WorkspaceProvider>,
    );
    const write = screen.getByRole('button', { name: 'Write Notes for 2026-12-16' });
    expect(write.hasAttribute('disabled')).toBe(true);
    let stop = () => {};
    act(() => {
      stop = setDailyNoteOpener((date) => opened.push(date));
      workspace.store.setState({ dailyNotes: { '2026-12-16': [{ id: 'l1', text: 'Call Ada', indent: 0 }] } });
    });
    try {
      fireEvent.click(screen.getByRole('button', { name: 'View Notes for 2026-12-16' }));
      expect(opened).toEqual(['2026-12-16']);
    } finally {
      act(() => stop());
    }
  });

  it('marks a card with the focus recorded for it', () => {
    const workspace = createWorkspace();
    const item = blockItem(block({}));
    render(
      <WorkspaceProvider workspace={workspace}>
        <FocusMark item={item} />
      </WorkspaceProvider>,
    );
    expect(screen.queryByText(/🍅/)).toBeNull();
    act(() =>
      workspace.store.setState({
        // A workspace of the older per-plugin shape, read as a load reads it.
        plugins: restorePlugins({
          [FOCUS_TIMER_ID]: {
            enabled: true,
            granted: ['storage', 'focus.record'],
            storage: {},
            records: [record('r1', 'b1', 25), record('r2', 'b1', 24.6), record('r3', 'other', 25)],
          },
        }),
      }),
    );
    const mark = screen.getByLabelText('Completed 2 pomodoros · 50 minutes');
    expect(mark.textContent).toBe('🍅2');
  });
});
