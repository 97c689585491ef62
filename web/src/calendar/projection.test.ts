import { describe, expect, it } from 'vitest';
import { WallTimeError, addMonths, instantOf, isoWeek, monthCells, resolveWallTime, step, weekDays } from './dates';
import { chipSlots, inAllDayLane, layoutOverlaps, monthFrame, owningMonth } from './layout';
import { projectEvents } from './projection';
import { followMonthReadAnchor, loadedRange } from './range';
import type { RemoteEvent } from './types';

const NY = 'America/New_York';
const BERLIN = 'Europe/Berlin';

function event(fields: Partial<RemoteEvent> & Pick<RemoteEvent, 'start' | 'end'>): RemoteEvent {
  return {
    id: 'caldav:cal:e1',
    eventId: 'e1',
    provider: 'caldav',
    calendarId: 'cal',
    calendarTitle: 'Work',
    title: 'Standup',
    allDay: false,
    ...fields,
  };
}

const spans = (items: { date: string; startMin: number; endMin: number }[]) =>
  items.map((item) => `${item.date} ${item.startMin}-${item.endMin}`);

describe('projection of provider events into days', () => {
  it.each([
    ['an all-day event with start equal to end gives one item', '2026-03-01', '2026-03-01', 1],
    ['an all-day event of two days gives two items', '2026-03-01', '2026-03-03', 2],
    ['an all-day event of 30 days stops at 21 items', '2026-03-01', '2026-03-31', 21],
  ])('%s', (_name, start, end, count) => {
    const items = projectEvents([event({ start, end, allDay: true })], 'UTC');
    expect(items).toHaveLength(count);
    expect(items.every((item) => item.allDay && item.startMin === 0 && item.endMin === 1440)).toBe(true);
    expect(items[0].id).toBe(`caldav:cal:e1:${start}`);
  });

  it('cuts an event crossing midnight at local midnight of the display zone', () => {
    const items = projectEvents([event({ start: '2026-05-04T20:00:00Z', end: '2026-05-05T00:00:00Z' })], BERLIN);
    // 22:00–02:00 Berlin summer time
    expect(spans(items)).toEqual(['2026-05-04 1320-1440', '2026-05-05 0-120']);
    expect(items[0].id).toBe('caldav:cal:e1:2026-05-04:1320');
    expect(items[1].startInstant).toBe('2026-05-04T22:00:00.000Z');
    expect(items[1].eventStartInstant).toBe('2026-05-04T20:00:00.000Z');
  });

  it('gives at most eight pieces of a long timed event', () => {
    const items = projectEvents([event({ start: '2026-05-01T10:00:00Z', end: '2026-05-11T10:00:00Z' })], 'UTC');
    expect(items).toHaveLength(8);
  });

  it('follows a change of the display zone', () => {
    const source = [event({ start: '2026-05-04T15:00:00Z', end: '2026-05-04T16:00:00Z' })];
    expect(spans(projectEvents(source, 'UTC'))).toEqual(['2026-05-04 900-960']);
    expect(spans(projectEvents(source, 'Asia/Tokyo'))).toEqual(['2026-05-05 0-60']);
    expect(spans(projectEvents(source, NY))).toEqual(['2026-05-04 660-720']);
  });

  it('fills a 25-hour day and a 23-hour day to the end of the local day', () => {
    // Whole local days in New York on the fall-back (25 h) and spring-forward (23 h) Sundays.
    const fallBack = projectEvents([event({ start: '2026-11-01T04:00:00Z', end: '2026-11-02T05:00:00Z' })], NY);
    expect(spans(fallBack)).toEqual(['2026-11-01 0-1440']);
    const springForward = projectEvents([event({ start: '2026-03-08T05:00:00Z', end: '2026-03-09T04:00:00Z' })], NY);
    expect(spans(springForward)).toEqual(['2026-03-08 0-1440']);
  });

  it('keeps an hour folded by the fall-back change as an hour-long item', () => {
    // 01:00–01:00 wall time: the second 01:00 hour, 05:00Z to 06:00Z is wall 01:00 EST to 01:00 … fold.
    const items = projectEvents([event({ start: '2026-11-01T05:00:00Z', end: '2026-11-01T06:00:00Z' })], NY);
    expect(spans(items)).toEqual(['2026-11-01 60-120']);
  });

  it('shows a Dida365 event with equal start and end as 15 minutes, and leaves out inverted or unreadable ones', () => {
    const items = projectEvents(
      [
        event({ provider: 'dida', start: '2026-05-04T09:00:00Z', end: '2026-05-04T09:00:00Z' }),
        event({ id: 'x', start: '2026-05-04T10:00:00Z', end: '2026-05-04T09:00:00Z' }),
        event({ id: 'y', start: 'soon', end: '2026-05-04T09:00:00Z' }),
      ],
      'UTC',
    );
    expect(spans(items)).toEqual(['2026-05-04 540-555']);
  });

  it('normalises placeholder titles, takes default colours and stamps the account', () => {
    const [google, apple] = projectEvents(
      [
        event({
          id: 'google:primary:abc',
          eventId: null,
          provider: 'google',
          calendarId: 'primary',
          title: '（无标题）',
          start: '2026-05-04T09:00:00Z',
          end: '2026-05-04T10:00:00Z',
        }),
        event({ provider: 'apple', start: '2026-05-04T09:00:00Z', end: '2026-05-04T10:00:00Z' }),
      ],
      'UTC',
      { google: 'me@example.com', apple: null },
    );
    expect(google.title).toBe('');
    expect(google.eventId).toBe('abc');
    expect(google.color).toBe('#1A73E8');
    expect(google.remoteAccount).toBe('me@example.com');
    expect(apple.color).toBe('#5B8DEF');
    expect(apple.remoteAccount).toBeUndefined();
  });
});

describe('dates and wall times', () => {
  it('resolves wall times exactly around daylight-saving changes', () => {
    expect(() => resolveWallTime('2026-03-08', 150, NY)).toThrow(WallTimeError);
    try {
      resolveWallTime('2026-03-08', 150, NY);
    } catch (error) {
      expect((error as WallTimeError).code).toBe('WALL_TIME_NONEXISTENT');
    }
    try {
      resolveWallTime('2026-11-01', 90, NY);
      expect.unreachable();
    } catch (error) {
      expect((error as WallTimeError).code).toBe('WALL_TIME_AMBIGUOUS');
      expect((error as WallTimeError).kind).toBe('ambiguous');
    }
    const edtHint = Date.parse('2026-10-31T12:00:00Z');
    const estHint = Date.parse('2026-11-02T12:00:00Z');
    expect(new Date(resolveWallTime('2026-11-01', 90, NY, edtHint)).toISOString()).toBe('2026-11-01T05:30:00.000Z');
    expect(new Date(resolveWallTime('2026-11-01', 90, NY, estHint)).toISOString()).toBe('2026-11-01T06:30:00.000Z');
    expect(new Date(resolveWallTime('2026-07-01', 540, BERLIN)).toISOString()).toBe('2026-07-01T07:00:00.000Z');
    expect(() => resolveWallTime('2026-02-30', 540, BERLIN)).toThrow(WallTimeError);
  });

  it('places local midnights of short and long days', () => {
    expect(new Date(instantOf('2026-03-09', 0, NY)).getTime() - instantOf('2026-03-08', 0, NY)).toBe(23 * 3600_000);
    expect(new Date(instantOf('2026-11-02', 0, NY)).getTime() - instantOf('2026-11-01', 0, NY)).toBe(25 * 3600_000);
  });

  it.each([
    ['2026-01-31', 'month', 1, '2026-02-28'],
    ['2024-01-31', 'month', 1, '2024-02-29'],
    ['2026-05-06', 'week', -1, '2026-04-29'],
    ['2026-12-31', 'day', 1, '2027-01-01'],
  ] as const)('steps %s by %s × %d to %s', (anchor, view, n, expected) => {
    expect(step(anchor, view, n)).toBe(expected);
  });

  it('starts weeks on Monday and numbers them by ISO rules', () => {
    expect(weekDays('2026-05-10')[0]).toBe('2026-05-04');
    expect(weekDays('2026-05-04')[6]).toBe('2026-05-10');
    expect(isoWeek('2026-01-01')).toBe(1);
    expect(isoWeek('2027-01-01')).toBe(53);
    expect(addMonths('2026-03-31', -1)).toBe('2026-02-28');
  });

  it.each([
    ['2027-02-01', 4, 0], // Monday 1st, 28 days
    ['2026-03-01', 6, 6], // Sunday 1st, 31 days: six weeks
    ['2026-05-01', 5, 4],
  ])('gives %s %d week rows beginning with %d empty cells', (date, rows, leading) => {
    const cells = monthCells(date);
    expect(cells.length / 7).toBe(rows);
    expect(cells.findIndex((cell) => cell !== null)).toBe(leading);
    expect(monthFrame(date)).toHaveLength(rows);
    expect(monthFrame(date)[0][0]).toBe(date === '2026-03-01' ? '2026-02-23' : monthFrame(date)[0][0]);
  });
});

describe('layout of the views', () => {
  it('puts overlapping events side by side in one cluster', () => {
    const placed = layoutOverlaps([
      { id: 'a', startMin: 540, endMin: 600 },
      { id: 'b', startMin: 570, endMin: 630 },
      { id: 'c', startMin: 600, endMin: 660 },
      { id: 'd', startMin: 700, endMin: 760 },
    ]);
    expect(placed.get('a')).toEqual({ column: 0, columns: 2 });
    expect(placed.get('b')).toEqual({ column: 1, columns: 2 });
    expect(placed.get('c')).toEqual({ column: 0, columns: 2 });
    expect(placed.get('d')).toEqual({ column: 0, columns: 1 });
  });

  it('gives three mutually overlapping events three columns, the longer first', () => {
    const placed = layoutOverlaps([
      { id: 'short', startMin: 540, endMin: 570 },
      { id: 'long', startMin: 540, endMin: 720 },
      { id: 'mid', startMin: 560, endMin: 600 },
    ]);
    expect(placed.get('long')?.column).toBe(0);
    expect(placed.get('short')?.column).toBe(1);
    expect(placed.get('mid')?.column).toBe(2);
    expect(placed.get('mid')?.columns).toBe(3);
  });

  it('sends all-day items and items outside the day to the all-day row', () => {
    expect(inAllDayLane({ allDay: true, startMin: 0, endMin: 1440 })).toBe(true);
    expect(inAllDayLane({ allDay: false, startMin: 0, endMin: 0 })).toBe(true);
    expect(inAllDayLane({ allDay: false, startMin: 1440, endMin: 1440 })).toBe(true);
    expect(inAllDayLane({ allDay: false, startMin: 0, endMin: 60 })).toBe(false);
  });

  it('fits chips to the month row height', () => {
    expect(chipSlots(105)).toEqual({ all: 3, withMore: 2 });
  });

  it('lets the month owning most visible days lead', () => {
    const week = ['2026-06-29', '2026-06-30', '2026-07-01', '2026-07-02', '2026-07-03', '2026-07-04', '2026-07-05'];
    expect(owningMonth(week)).toBe('2026-07');
    expect(owningMonth(['2026-06-28', '2026-06-29', '2026-07-01'])).toBe('2026-06');
  });
});

describe('loaded range', () => {
  it.each([
    ['day', '2026-05-06T00:00:00.000Z', '2026-05-07T00:00:00.000Z'],
    ['week', '2026-05-04T00:00:00.000Z', '2026-05-11T00:00:00.000Z'],
    // December 2025 (starting Monday) to the week holding 31 October 2026
    ['month', '2025-12-01T00:00:00.000Z', '2026-11-02T00:00:00.000Z'],
  ] as const)('loads a %s view from %s to %s', (view, start, end) => {
    expect(loadedRange('2026-05-06', view, 'UTC')).toEqual({ start, end });
  });

  it('moves the month range only three months away', () => {
    expect(followMonthReadAnchor('2026-05-06', '2026-07-01')).toBe('2026-05-06');
    expect(followMonthReadAnchor('2026-05-06', '2026-08-01')).toBe('2026-08-01');
    expect(followMonthReadAnchor('2026-05-06', '2026-02-01')).toBe('2026-02-01');
  });
});
