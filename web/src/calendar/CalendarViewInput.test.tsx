import { act, cleanup, fireEvent, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Block } from '../workspace/records';
import { createWorkspace } from '../workspace/workspace';
import { renderCalendarView } from './calendarViewTesting';
import { calendarControllerOf } from './controller';
import { onChatRequest } from '../chat/chatRequests';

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

function renderCalendar(view: 'week' | 'month', anchor = '2026-12-14', shown: Block[] = blocks) {
  const workspace = createWorkspace();
  workspace.store.setState({ blocks: shown });
  const controller = calendarControllerOf(workspace.store);
  controller.navigation.setAnchor(anchor);
  controller.navigation.setView(view);
  renderCalendarView(workspace);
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

describe("the toolbar's New Event in the month view", () => {
  it.each([
    [1280, 'week'],
    [767, 'day'],
  ] as const)('in a window %i px wide goes to the %s view and opens a new block at 09:00', (width, shown) => {
    vi.spyOn(window, 'innerWidth', 'get').mockReturnValue(width);
    const controller = renderCalendar('month');
    fireEvent.click(screen.getByTestId('calendar-new-event'));
    const { view, editingBlockId } = controller.view.get();
    expect(view).toBe(shown);
    expect(controller.store.getState().blocks.find((b) => b.id === editingBlockId)?.startMin).toBe(540);
  });
});

describe('a paste without a target in the month view', () => {
  it('lands on the 1st of the focused month, not on the first of the months drawn around it', () => {
    // A month in which today is not: the fallback is the month's first day.
    const controller = renderCalendar('month', '2027-03-17', [block('talk', '2027-03-17')]);
    fireEvent.click(card('talk'));
    act(() => {
      fireEvent.keyDown(document.body, { key: 'c', ctrlKey: true });
    });
    act(() => {
      controller.view.set({ selectedId: null, selectedIds: [], lastClickedDate: null });
    });
    // The person's last click was into the calendar, not onto a day.
    (document.querySelector('.calendar') as HTMLElement).focus();
    act(() => {
      fireEvent.keyDown(document.body, { key: 'v', ctrlKey: true });
    });
    const dates = controller.store.getState().blocks.map((b) => b.date);
    expect(dates).toEqual(['2027-03-17', '2027-03-01']);
  });
});

describe('Ctrl+L on a selected card', () => {
  it('puts that one card into the AI chat, and nothing when several are selected', () => {
    const controller = renderCalendar('month', '2027-03-17', [
      block('talk', '2027-03-17'),
      block('walk', '2027-03-18'),
    ]);
    const heard: unknown[] = [];
    const stop = onChatRequest((request) => heard.push(request));
    fireEvent.click(card('talk'));
    act(() => {
      fireEvent.keyDown(document.body, { key: 'l', ctrlKey: true });
    });
    act(() => {
      controller.view.set({ selectedIds: ['talk', 'walk'] });
    });
    act(() => {
      fireEvent.keyDown(document.body, { key: 'l', ctrlKey: true });
    });
    stop();
    expect(heard).toEqual([
      { kind: 'references', references: [expect.objectContaining({ kind: 'schedule', id: 'talk', title: 'talk' })] },
    ]);
  });
});

describe('a click on a card that has just appeared', () => {
  it.each(['week', 'month'] as const)(
    'is ignored for 400 ms in the %s view, so the gesture that made a block does not select it',
    (view) => {
      let now = 10_000;
      vi.spyOn(performance, 'now').mockImplementation(() => now);
      const controller = renderCalendar(view);
      // A block there when the view opened takes its click at once.
      fireEvent.click(card('mon'));
      expect(controller.view.get().selectedId).toBe('mon');
      act(() => {
        controller.store.setState((s) => ({ blocks: [...s.blocks, block('new', '2026-12-17')] }));
      });
      now += 399;
      fireEvent.click(card('new'));
      expect(controller.view.get().selectedId).toBe('mon');
      now += 1;
      fireEvent.click(card('new'));
      expect(controller.view.get().selectedId).toBe('new');
    },
  );
});

describe('the Delete key on an occurrence of a local repeating block', () => {
  it('asks which occurrences go; "this" removes that day only', async () => {
    const daily: Block = { ...block('standup', '2026-12-14'), repeat: 'day' };
    const controller = renderCalendar('week', '2026-12-14', [daily]);
    fireEvent.click(card('standup:repeat:2026-12-16'));
    act(() => {
      fireEvent.keyDown(document.body, { key: 'Delete' });
    });
    fireEvent.click(await screen.findByTestId('calendar-scope-this'));
    fireEvent.click(screen.getByTestId('calendar-scope-run'));
    await vi.waitFor(() => expect(screen.queryByTestId('calendar-scope-dialog')).toBeNull());
    const shown = screen.getAllByTestId('calendar-card').map((element) => element.dataset.date);
    expect(shown).toEqual(['2026-12-14', '2026-12-15', '2026-12-17', '2026-12-18', '2026-12-19', '2026-12-20']);
    expect(controller.store.getState().blocks).toEqual([{ ...daily, excludedDates: ['2026-12-16'] }]);
  });
});
