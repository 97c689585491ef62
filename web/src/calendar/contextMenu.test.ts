import { describe, expect, it } from 'vitest';
import type { Block } from '../workspace/records';
import { clipOf, duplicateClips, placeClips, type Clip } from './clipboard';
import { blockOfClip } from './clipboardActions';
import { connectionsOf, movableCalendars } from './connections';
import { cardMenu, emptyMenu, type MenuContext, type MenuEntry } from './contextMenu';
import { blockItem, eventItem, type ViewItem } from './items';
import type { ExternalEvent } from './types';

const connections = connectionsOf({
  google: {
    enabled: true,
    canWrite: true,
    account: 'ada@example.com',
    selectedIds: ['primary', 'team', 'holidays'],
    calendars: [
      { id: 'primary', title: 'Ada', color: '#039be5', primary: true, writable: true },
      { id: 'team', title: 'Team', color: null, primary: false, writable: true },
      { id: 'holidays', title: 'Holidays', color: '#0b8043', primary: false, writable: false },
    ],
  },
  outlook: {
    enabled: true,
    canWrite: false,
    account: 'ada@outlook.com',
    selectedIds: ['work'],
    calendars: [{ id: 'work', title: 'Work', color: '#8e24aa', primary: true, writable: true }],
  },
  caldav: {
    enabled: true,
    canWrite: false,
    account: 'dav',
    selectedIds: ['c'],
    calendars: [{ id: 'c', title: 'Club', color: '#f00', primary: false, writable: false }],
  },
});
const movable = movableCalendars(connections);

function context(clipboardEmpty = true): MenuContext {
  return { connections, movable, clipboardEmpty, chatAvailable: false, eventCalendarMoves: false };
}

const block = (fields: Partial<Block> = {}): ViewItem =>
  blockItem({
    id: 'b1',
    title: 'Write',
    date: '2026-12-16',
    startMin: 540,
    endMin: 600,
    category: 'focus',
    status: 'confirmed',
    ...fields,
  });

const event = (fields: Partial<ExternalEvent>): ViewItem =>
  eventItem(
    {
      id: `${fields.provider}:${fields.calendarId}:e1:2026-12-16:600`,
      sourceId: 'x',
      date: '2026-12-16',
      startMin: 600,
      endMin: 660,
      allDay: false,
      eventId: 'e1',
      provider: 'google',
      calendarId: 'primary',
      calendarTitle: '',
      eventStartValue: '',
      eventEndValue: '',
      title: 'Review',
      color: '#1A73E8',
      ...fields,
    },
    movable,
  );

/** The entries as "action" or "action(disabled)", the calendar entry with its choices. */
function describeMenu(entries: MenuEntry[]): string[] {
  return entries.map((entry) =>
    entry.kind === 'action'
      ? `${entry.action}${entry.disabled ? '(disabled)' : ''}`
      : `calendar[${entry.choices
          .map((c) => `${c.label}${c.current ? '*' : ''}${c.disabled ? '(disabled)' : ''}`)
          .join(', ')}]`,
  );
}

describe('the context menu of a card', () => {
  const cases: { name: string; item: ViewItem; entries: string[] }[] = [
    {
      name: 'local block',
      item: block(),
      entries: [
        'info',
        'calendar[Local*, ada@example.com, Team]',
        'delete',
        'cut',
        'copy',
        'paste(disabled)',
        'duplicate',
        'chat(disabled)',
      ],
    },
    {
      name: 'block bound to a Google calendar',
      item: block({ calendarProvider: 'google', calendarId: 'team' }),
      entries: [
        'info',
        'calendar[Local, ada@example.com, Team*]',
        'delete',
        'cut',
        'copy',
        'paste(disabled)',
        'duplicate',
        'chat(disabled)',
      ],
    },
    {
      name: 'event of a writable Google calendar',
      item: event({}),
      entries: [
        'info',
        'calendar[ada@example.com*, Team(disabled)]',
        'delete',
        'cut',
        'copy',
        'paste(disabled)',
        'duplicate',
        'chat(disabled)',
      ],
    },
    {
      name: 'event of a read-only Google calendar',
      item: event({ calendarId: 'holidays' }),
      entries: ['info', 'cut(disabled)', 'copy', 'paste(disabled)', 'duplicate', 'chat(disabled)'],
    },
    {
      name: 'event of an Outlook connection without write access',
      item: event({ provider: 'outlook', calendarId: 'work' }),
      entries: ['info', 'cut(disabled)', 'copy', 'paste(disabled)', 'duplicate', 'chat(disabled)'],
    },
    {
      name: 'subscribed CalDAV event',
      item: event({ provider: 'caldav', calendarId: 'c' }),
      entries: ['info', 'cut(disabled)', 'copy', 'paste(disabled)', 'duplicate', 'chat(disabled)'],
    },
    {
      name: 'Google event without an event id',
      item: event({ eventId: undefined }),
      entries: [
        'info',
        'calendar[ada@example.com*, Team(disabled)]',
        'cut(disabled)',
        'copy',
        'paste(disabled)',
        'duplicate',
        'chat(disabled)',
      ],
    },
  ];
  it.each(cases)('$name', ({ item, entries }) => {
    expect(describeMenu(cardMenu(item, context()))).toEqual(entries);
  });

  it('labels the entries in the user language and enables paste once something was copied', () => {
    const entries = cardMenu(block(), context(false));
    expect(entries.map((e) => e.label)).toEqual([
      'Get Info',
      'Calendar',
      'Delete',
      'Cut',
      'Copy',
      'Paste',
      'Duplicate',
      'Add to AI Chat',
    ]);
    expect(entries.find((e) => e.kind === 'action' && e.action === 'paste')).toMatchObject({ disabled: false });
  });

  it('offers a new event and paste on empty space', () => {
    expect(describeMenu(emptyMenu({ clipboardEmpty: true }))).toEqual(['new', 'paste(disabled)']);
    expect(emptyMenu({ clipboardEmpty: false }).map((e) => e.label)).toEqual(['New Event', 'Paste']);
  });
});

const clip = (fields: Partial<Clip>): Clip => ({
  title: 'Copy',
  date: '2026-12-14',
  startMin: 540,
  endMin: 660,
  allDay: false,
  color: '#3a6fd8',
  location: '',
  description: '',
  alertMinutes: null,
  repeat: 'none',
  kind: 'event',
  category: 'focus',
  ...fields,
});

describe('pasting and duplicating', () => {
  const cases: {
    name: string;
    clips: Clip[];
    date: string;
    minutes?: number;
    placed: [string, number, number][];
  }[] = [
    {
      name: 'two hours at 23:30 end at midnight',
      clips: [clip({})],
      date: '2026-12-18',
      minutes: 1410,
      placed: [['2026-12-18', 1320, 1440]],
    },
    {
      name: 'one item at a minute',
      clips: [clip({})],
      date: '2026-12-18',
      minutes: 600,
      placed: [['2026-12-18', 600, 720]],
    },
    { name: 'no minute keeps the times', clips: [clip({})], date: '2026-12-20', placed: [['2026-12-20', 540, 660]] },
    {
      name: 'all-day keeps its times',
      clips: [clip({ allDay: true, startMin: 0, endMin: 1440 })],
      date: '2026-12-20',
      minutes: 600,
      placed: [['2026-12-20', 0, 1440]],
    },
    {
      name: 'zero-length item keeps one minute',
      clips: [clip({ startMin: 600, endMin: 600 })],
      date: '2026-12-20',
      minutes: 1440,
      placed: [['2026-12-20', 1439, 1440]],
    },
    {
      name: 'Monday, Tuesday and Thursday onto a Friday',
      clips: [clip({ date: '2026-12-14' }), clip({ date: '2026-12-15' }), clip({ date: '2026-12-17' })],
      date: '2026-12-18',
      minutes: 60,
      placed: [
        ['2026-12-18', 540, 660],
        ['2026-12-19', 540, 660],
        ['2026-12-21', 540, 660],
      ],
    },
  ];
  it.each(cases)('$name', ({ clips, date, minutes, placed }) => {
    expect(placeClips(clips, date, minutes).map((p) => [p.date, p.startMin, p.endMin])).toEqual(placed);
  });

  it('duplicates one item in place and several onto their earliest date', () => {
    expect(
      duplicateClips([clip({ date: '2026-12-16', startMin: 600, endMin: 630 })]).map((p) => [p.date, p.startMin]),
    ).toEqual([['2026-12-16', 600]]);
    expect(duplicateClips([clip({ date: '2026-12-17' }), clip({ date: '2026-12-15' })]).map((p) => p.date)).toEqual([
      '2026-12-17',
      '2026-12-15',
    ]);
  });

  it('copies an event of a movable calendar with its calendar and pastes it as a bound block', () => {
    const copied = clipOf(event({ location: 'Room 4' }), movable);
    expect(copied).toMatchObject({
      calendarProvider: 'google',
      calendarId: 'primary',
      category: 'focus',
      location: 'Room 4',
    });
    expect(clipOf(event({ provider: 'caldav', calendarId: 'c' }), movable).calendarProvider).toBeUndefined();
    const [placed] = placeClips([copied], '2026-12-18', 900);
    expect(blockOfClip(placed)).toMatchObject({
      title: 'Review',
      date: '2026-12-18',
      startMin: 900,
      endMin: 960,
      calendarProvider: 'google',
      calendarId: 'primary',
      location: 'Room 4',
    });
  });
});
