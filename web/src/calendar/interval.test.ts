import { describe, expect, it } from 'vitest';
import { eventSpanOf, eventWriteInterval, IntervalError, type ScheduleEdit } from './interval';
import { projectEvents } from './projection';
import type { RemoteEvent } from './types';

const event = (start: string, end: string, allDay = false): RemoteEvent => ({
  id: 'google:work:e1',
  eventId: 'e1',
  provider: 'google',
  calendarId: 'work',
  calendarTitle: 'Work',
  title: 'Trip',
  start,
  end,
  allDay,
});

/** The day pieces of an event as the views show them in `zone`. */
const pieces = (start: string, end: string, allDay = false, zone = 'UTC') =>
  projectEvents([event(start, end, allDay)], zone);

describe('the whole schedule of an event', () => {
  it.each([
    [
      'timed over two nights, read from any of its pieces',
      pieces('2026-05-05T22:00:00Z', '2026-05-07T02:00:00Z'),
      'UTC',
      { date: '2026-05-05', startMin: 1320, endDate: '2026-05-07', endMin: 120 },
    ],
    [
      'ending at midnight: minute 1440 of the day before',
      pieces('2026-05-05T22:00:00Z', '2026-05-07T00:00:00Z'),
      'UTC',
      { date: '2026-05-05', startMin: 1320, endDate: '2026-05-06', endMin: 1440 },
    ],
    [
      'in the display zone',
      pieces('2026-05-05T22:00:00Z', '2026-05-06T02:00:00Z', false, 'Asia/Tokyo'),
      'Asia/Tokyo',
      { date: '2026-05-06', startMin: 420, endDate: '2026-05-06', endMin: 660 },
    ],
    [
      'all day: the exclusive end is the day after the last',
      pieces('2026-05-05', '2026-05-08', true),
      'UTC',
      { date: '2026-05-05', startMin: 0, endDate: '2026-05-07', endMin: 1440 },
    ],
  ])('%s', (_name, items, zone, span) => {
    for (const item of items) expect(eventSpanOf(item, zone)).toMatchObject(span);
  });
});

describe('the interval of a whole-event edit', () => {
  const [first, second] = pieces('2026-05-05T22:00:00.250Z', '2026-05-07T02:00:00Z');
  const span: ScheduleEdit = { date: '2026-05-05', startMin: 1320, endDate: '2026-05-07', endMin: 120 };

  it.each([
    ['unchanged: sent as the provider gave it', span, '2026-05-05T22:00:00.250Z', '2026-05-07T02:00:00Z', true],
    [
      'a later end date moves the end only',
      { ...span, endDate: '2026-05-09' },
      '2026-05-05T22:00:00.250Z',
      '2026-05-09T02:00:00Z',
      false,
    ],
    [
      'an end time on the first day',
      { ...span, endDate: '2026-05-05', endMin: 1410 },
      '2026-05-05T22:00:00.250Z',
      '2026-05-05T23:30:00.000Z',
      false,
    ],
    [
      'start and end dates moved together keep the seconds',
      { ...span, date: '2026-05-06', endDate: '2026-05-08' },
      '2026-05-06T22:00:00.250Z',
      '2026-05-08T02:00:00Z',
      false,
    ],
  ] as const)('%s', (_name, edit, start, end, preserved) => {
    // Whichever piece the editor was opened on, the edit names the whole event.
    for (const item of [first, second]) {
      expect(eventWriteInterval(item, edit, 'UTC')).toMatchObject({ start, end, preserveSchedule: preserved });
    }
  });

  it('refuses an end that is not after the start', () => {
    expect(() => eventWriteInterval(first, { ...span, endDate: '2026-05-05', endMin: 1320 }, 'UTC')).toThrow(
      IntervalError,
    );
    expect(() => eventWriteInterval(first, { ...span, endDate: '2026-05-04' }, 'UTC')).toThrow(IntervalError);
  });

  it('writes an all-day span with its exclusive end, and a timed one from the edit when all-day is switched', () => {
    const [day] = pieces('2026-05-05', '2026-05-08', true);
    expect(
      eventWriteInterval(day, { date: '2026-05-05', startMin: 0, endDate: '2026-05-10', endMin: 1440 }, 'UTC'),
    ).toMatchObject({ start: '2026-05-05', end: '2026-05-11', allDay: true });
    expect(
      eventWriteInterval(
        day,
        { date: '2026-05-05', startMin: 540, endDate: '2026-05-06', endMin: 600, allDay: false },
        'UTC',
      ),
    ).toMatchObject({ start: '2026-05-05T09:00:00.000Z', end: '2026-05-06T10:00:00.000Z', allDay: false });
  });
});

describe('switching one day of an event between all-day and timed', () => {
  it.each([
    [
      'a timed event becomes that whole day',
      pieces('2026-05-05T09:00:00Z', '2026-05-05T10:00:00Z')[0],
      { date: '2026-05-06', startMin: 0, endMin: 1440, allDay: true },
      { start: '2026-05-06', end: '2026-05-07', allDay: true },
    ],
    [
      'an all-day event takes the edited times',
      pieces('2026-05-05', '2026-05-06', true)[0],
      { date: '2026-05-05', startMin: 540, endMin: 630, allDay: false },
      { start: '2026-05-05T09:00:00.000Z', end: '2026-05-05T10:30:00.000Z', allDay: false },
    ],
  ])('%s', (_name, item, edit, expected) => {
    expect(eventWriteInterval(item, edit, 'UTC')).toMatchObject({ ...expected, preserveSchedule: false });
  });
});
