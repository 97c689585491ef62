import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import type { Block } from '../workspace/records';
import { movableKey } from './connections';
import { itemsByDay, type ViewItem } from './items';
import type { ExternalEvent } from './types';
import { TimeGrid } from './TimeGrid';
import { onChatRequest } from '../chat/chatRequests';

afterEach(cleanup);

const DATE = '2026-12-16';
const block: Block = {
  id: 'b1',
  title: 'Write',
  date: DATE,
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
};

const googleAccount = {
  google: {
    enabled: true,
    canWrite: true,
    account: 'ada@example.com',
    selectedIds: ['primary'],
    calendars: [{ id: 'primary', title: 'Ada', color: '#039be5', primary: true, writable: true }],
  },
};

const appleEvent: ExternalEvent = {
  id: 'apple:home:e1',
  sourceId: 'apple:home:e1',
  provider: 'apple',
  calendarId: 'home',
  calendarTitle: 'Home',
  eventId: 'e1',
  remoteAccount: 'ada@icloud.com',
  title: 'Dentist',
  date: DATE,
  startMin: 660,
  endMin: 720,
  allDay: false,
  color: '#5B8DEF',
  eventStartValue: `${DATE}T11:00:00Z`,
  eventEndValue: `${DATE}T12:00:00Z`,
};

const appleAndGoogle = {
  ...googleAccount,
  apple: {
    enabled: true,
    canWrite: true,
    account: 'ada@icloud.com',
    selectedIds: ['home'],
    calendars: [{ id: 'home', title: 'Home', color: '#5B8DEF', writable: true }],
  },
};

function renderGrid(connections: Record<string, unknown> = {}, events: ExternalEvent[] = []) {
  const workspace = createWorkspace();
  workspace.store.setState({ blocks: [block], connections });
  const opened: ViewItem[] = [];
  const created: [string, number, boolean | undefined][] = [];
  const view = () => (
    <WorkspaceProvider workspace={workspace}>
      <TimeGrid
        dates={[DATE]}
        days={itemsByDay(
          workspace.store.getState().blocks,
          events,
          [DATE],
          new Set(events.map((e) => movableKey(e.provider, e.calendarId))),
        )}
        hourPx={112}
        zone="UTC"
        selectedId={null}
        selection={new Set()}
        onSelect={() => {}}
        onOpen={(item) => opened.push(item)}
        onCreate={(date, minutes, allDay) => created.push([date, minutes, allDay])}
        onMove={() => {}}
      />
    </WorkspaceProvider>
  );
  const result = render(view());
  return { workspace, opened, created, rerender: () => result.rerender(view()) };
}

const menu = () => screen.getByTestId('calendar-context-menu');
const entry = (name: string) => within(menu()).getByRole('menuitem', { name });

describe('the context menu of the time grid', () => {
  it('copies a card and pastes it at the minute of the empty slot', () => {
    const { workspace, rerender } = renderGrid();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^Write 09:00/ }));
    expect(
      within(menu())
        .getAllByRole('menuitem')
        .map((e) => e.textContent),
    ).toEqual(['Get Info', 'Calendar ›', 'Delete', 'Cut', 'Copy', 'Paste', 'Duplicate', 'Add to AI Chat']);
    fireEvent.click(entry('Copy'));
    expect(screen.queryByTestId('calendar-context-menu')).toBeNull();
    rerender();
    const column = screen.getByTestId('calendar-day-column');
    // jsdom lays nothing out: the column's top is 0, so y = 14 h × 112 px is 14:00.
    fireEvent.contextMenu(column, { clientY: 14 * 112 });
    // Opened below the window's edge, the menu is moved back inside it (jsdom's window is 768 px high).
    expect(menu().style.top).toBe(`${window.innerHeight - 4}px`);
    fireEvent.click(entry('Paste'));
    const blocks = workspace.store.getState().blocks;
    expect(blocks).toHaveLength(2);
    expect(blocks[1]).toMatchObject({ title: 'Write', date: DATE, startMin: 840, endMin: 900 });
  });

  it('puts a card into the AI chat’s next message', () => {
    renderGrid();
    const heard: unknown[] = [];
    const stop = onChatRequest((request) => heard.push(request));
    fireEvent.contextMenu(screen.getByRole('button', { name: /^Write 09:00/ }));
    fireEvent.click(entry('Add to AI Chat'));
    stop();
    expect(heard).toEqual([
      {
        kind: 'references',
        references: [
          { kind: 'schedule', id: 'b1', source: 'timebox', title: 'Write', date: DATE, time: '09:00–10:00' },
        ],
      },
    ]);
  });

  it('opens, creates, binds to no calendar and deletes through the menu', () => {
    const { workspace, opened, created } = renderGrid();
    fireEvent.contextMenu(screen.getByRole('button', { name: /^Write 09:00/ }));
    fireEvent.click(entry('Get Info'));
    expect(opened.map((item) => item.id)).toEqual(['b1']);
    fireEvent.contextMenu(screen.getByTestId('calendar-day-column'), { clientY: 10 * 112 + 20 });
    expect(within(menu()).getByRole('menuitem', { name: 'Paste' }).hasAttribute('disabled')).toBe(true);
    fireEvent.click(entry('New Event'));
    expect(created).toEqual([[DATE, 615, false]]);
    fireEvent.contextMenu(screen.getByRole('button', { name: /^Write 09:00/ }));
    fireEvent.click(entry('Delete'));
    expect(workspace.store.getState().blocks).toEqual([]);
  });

  it('binds a block to another calendar through the block save', async () => {
    const { workspace } = renderGrid(googleAccount);
    fireEvent.contextMenu(screen.getByRole('button', { name: /^Write 09:00/ }));
    fireEvent.click(entry('Calendar ›'));
    fireEvent.click(within(menu()).getByRole('menuitemradio', { name: 'ada@example.com' }));
    expect(screen.queryByTestId('calendar-context-menu')).toBeNull();
    // The block save stages the binding with the account and a creation mark before it writes.
    await waitFor(() =>
      expect(workspace.store.getState().blocks[0]).toMatchObject({
        id: 'b1',
        calendarProvider: 'google',
        calendarId: 'primary',
        remoteAccount: 'ada@example.com',
        remoteCreateId: expect.any(String),
      }),
    );
  });

  it('moves a provider event to another calendar by adopting it as a block bound there', async () => {
    const { workspace } = renderGrid(appleAndGoogle, [appleEvent]);
    fireEvent.contextMenu(screen.getByRole('button', { name: /^Dentist 11:00/ }));
    fireEvent.click(entry('Calendar ›'));
    fireEvent.click(within(menu()).getByRole('menuitemradio', { name: 'ada@example.com' }));
    await waitFor(() =>
      expect(workspace.store.getState().blocks.find((b) => b.title === 'Dentist')).toMatchObject({
        calendarProvider: 'google',
        calendarId: 'primary',
        startMin: 660,
        endMin: 720,
      }),
    );
  });
});
