import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { routerFuture } from '../shell/routes';
import type { Block } from '../workspace/records';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import { CalendarView } from './CalendarView';
import { calendarControllerOf } from './controller';

beforeEach(() => {
  // jsdom lays nothing out: the month scroller gets a view height to fill.
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockReturnValue(600);
});
afterEach(cleanup);

const block = (id: string, date: string): Block => ({
  id,
  title: id,
  date,
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
});

// Monday to Wednesday of one week, one block each.
const blocks = [block('mon', '2026-12-14'), block('tue', '2026-12-15'), block('wed', '2026-12-16')];

function renderCalendar(view: 'week' | 'month') {
  const workspace = createWorkspace();
  workspace.store.setState({ blocks });
  const controller = calendarControllerOf(workspace.store);
  controller.navigation.setAnchor('2026-12-14');
  controller.navigation.setView(view);
  render(
    <MemoryRouter future={routerFuture}>
      <WorkspaceProvider workspace={workspace}>
        <CalendarView workspace={workspace} />
      </WorkspaceProvider>
    </MemoryRouter>,
  );
  return controller;
}

const card = (id: string) =>
  screen.getAllByTestId('calendar-card').find((element) => element.dataset.itemId === id) as HTMLElement;

describe("the calendar's arrow keys", () => {
  it.each(['week', 'month'] as const)('move the selection one day per press in the %s view', (view) => {
    const controller = renderCalendar(view);
    fireEvent.click(card('mon'));
    expect(controller.view.get().selectedId).toBe('mon');
    act(() => {
      fireEvent.keyDown(document.body, { key: 'ArrowRight' });
    });
    // Were the time grid's keys and the month's both to act, one press would go two days.
    expect(controller.view.get().selectedId).toBe('tue');
    act(() => {
      fireEvent.keyDown(document.body, { key: 'ArrowRight' });
    });
    expect(controller.view.get().selectedId).toBe('wed');
  });
});
