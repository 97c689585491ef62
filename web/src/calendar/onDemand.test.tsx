// The calendar before its editor, dialogs and month view have come: the first
// view shows without them, and what the user does meanwhile is kept.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { routerFuture } from '../shell/routes';
import type { Block } from '../workspace/records';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import { CalendarView } from './CalendarView';
import { calendarControllerOf } from './controller';

beforeEach(() => {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
});
afterEach(cleanup);

// The test server transforms a chunk's modules on their first import, which takes a while on a busy machine.
const arrival = { timeout: 15_000 };

// 2026-12-14 is a Monday.
const focus: Block = {
  id: 'b1',
  title: 'Focus',
  date: '2026-12-14',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
};

it(
  'opens the editor asked for before its chunk came, and the month view chosen meanwhile, around the shown calendar',
  { timeout: 30_000 },
  async () => {
    const workspace = createWorkspace();
    workspace.store.setState({ blocks: [focus] });
    const controller = calendarControllerOf(workspace.store);
    controller.navigation.setAnchor('2026-12-14');
    controller.navigation.setView('week');
    render(
      <MemoryRouter future={routerFuture}>
        <WorkspaceProvider workspace={workspace}>
          <CalendarView workspace={workspace} />
        </WorkspaceProvider>
      </MemoryRouter>,
    );
    const card = screen.getByTestId('calendar-card');
    fireEvent.click(card);
    fireEvent.click(card);
    // The week stays on screen while the editor's chunk loads.
    expect(screen.queryByTestId('calendar-editor-title')).toBeNull();
    expect(screen.getByTestId('calendar-time-grid')).toBeTruthy();
    const title = await screen.findByTestId<HTMLInputElement>('calendar-editor-title', {}, arrival);
    expect(title.value).toBe('Focus');

    act(() => controller.navigation.setView('month'));
    expect((await screen.findAllByTestId('calendar-month-cell', {}, arrival)).length).toBeGreaterThan(27);
  },
);
