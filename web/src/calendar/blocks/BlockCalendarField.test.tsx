import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { connectionsOf } from '../connections';
import type { ViewItem } from '../items';
import { emptyConnection } from '../types';
import { BlockCalendarField, calendarChoices } from './BlockCalendarField';
import { BlockRetryContext, BlockSyncMark } from './BlockSyncMark';
import { writable } from './testing';

afterEach(cleanup);

const connections = connectionsOf({
  google: {
    ...writable('me@example.com', 'work', 'holidays'),
    calendars: [
      ...writable('me@example.com', 'work').calendars,
      { ...writable('me@example.com', 'holidays').calendars[0], writable: false },
    ],
  },
  apple: writable('me@icloud.com', 'home'),
  outlook: { ...writable('me@outlook.com', 'cal'), canWrite: false },
  caldav: writable('me @ dav', 'dav'),
  dida: emptyConnection(),
});

describe("the block editor's calendar choice", () => {
  it('offers local and the writable calendars of connected accounts that write', () => {
    expect(calendarChoices(connections)).toEqual([
      { provider: 'google', label: 'me@example.com', calendars: [{ id: 'work', title: 'work' }] },
      { provider: 'apple', label: 'me@icloud.com', calendars: [{ id: 'home', title: 'home' }] },
    ]);
  });

  it('gives the chosen calendar or none, and cannot change while the last write is pending', () => {
    const onChange = vi.fn();
    const { rerender } = render(
      <BlockCalendarField value={null} groups={calendarChoices(connections)} pending={false} onChange={onChange} />,
    );
    const select = screen.getByTestId('calendar-editor-source');
    fireEvent.change(select, { target: { value: JSON.stringify(['apple', 'home']) } });
    expect(onChange).toHaveBeenLastCalledWith({ provider: 'apple', calendarId: 'home' });
    fireEvent.change(select, { target: { value: '' } });
    expect(onChange).toHaveBeenLastCalledWith(null);
    rerender(
      <BlockCalendarField
        value={{ provider: 'apple', calendarId: 'home' }}
        groups={calendarChoices(connections)}
        pending
        onChange={onChange}
      />,
    );
    expect(screen.getByTestId<HTMLSelectElement>('calendar-editor-source').disabled).toBe(true);
  });
});

describe('the "!" of a block card', () => {
  const item = (remoteSync?: string): ViewItem => ({
    id: 'b1:repeat:2026-05-04',
    kind: 'block',
    title: 'Focus',
    date: '2026-05-04',
    startMin: 0,
    endMin: 60,
    allDay: false,
    color: '#3a6fd8',
    movable: true,
    block: {
      id: 'b1',
      title: 'Focus',
      date: '2026-05-04',
      startMin: 0,
      endMin: 60,
      category: 'focus',
      status: 'confirmed',
      remoteSync,
      remoteError: 'offline',
    },
  });

  it('shows only for a failed write and retries the block at once', () => {
    const retry = vi.fn();
    const { rerender } = render(
      <BlockRetryContext.Provider value={retry}>
        <BlockSyncMark item={item('synced')} />
      </BlockRetryContext.Provider>,
    );
    expect(screen.queryByTestId('calendar-card-retry')).toBeNull();
    rerender(
      <BlockRetryContext.Provider value={retry}>
        <BlockSyncMark item={item('error')} />
      </BlockRetryContext.Provider>,
    );
    const mark = screen.getByTestId('calendar-card-retry');
    expect(mark.getAttribute('title')).toBe('offline');
    fireEvent.click(mark);
    expect(retry).toHaveBeenCalledWith('b1');
  });
});
