import { describe, expect, it } from 'vitest';
import type { Block } from '../workspace/records';
import { clipOf, duplicateClips, pasteDate, placeClips, type Clip } from './clipboard';
import { movableKey } from './connections';
import { blockItem, eventItem } from './items';
import type { ExternalEvent } from './types';

const clip = (fields: Partial<Clip>): Clip => ({
  title: 'Copy',
  date: '2026-03-02',
  startMin: 540,
  endMin: 600,
  allDay: false,
  color: null,
  location: '',
  description: '',
  alertMinutes: null,
  repeat: 'none',
  kind: 'event',
  ...fields,
});

const slots = (clips: Clip[]) => clips.map((c) => `${c.date} ${c.startMin}-${c.endMin}`);

const boundBlock: Block = {
  id: 'b1',
  title: 'Review',
  date: '2026-03-02',
  startMin: 600,
  endMin: 690,
  category: 'meeting',
  status: 'confirmed',
  projectId: 'p1',
  taskId: 't1',
  calendarProvider: 'google',
  calendarId: 'work',
  remoteEventId: 'ev-9',
  remoteAccount: 'me@example.com',
  location: 'Room 4',
  description: 'Agenda',
  alertMinutes: 15,
  color: '#aa3355',
  repeat: 'week',
};

const event = (fields: Partial<ExternalEvent> = {}): ExternalEvent => ({
  id: 'google:work:e1:2026-03-03',
  sourceId: 'google:work:e1',
  eventId: 'e1',
  date: '2026-03-03',
  startMin: 780,
  endMin: 840,
  allDay: false,
  provider: 'google',
  calendarId: 'work',
  calendarTitle: 'Work',
  eventStartValue: '2026-03-03T13:00:00Z',
  eventEndValue: '2026-03-03T14:00:00Z',
  title: 'Planning',
  location: 'Hall',
  description: 'Quarterly',
  alertMinutes: 5,
  color: '#3366cc',
  ...fields,
});

describe('clip form', () => {
  it('keeps a block’s details and calendar but not its remote event, task or repeat', () => {
    const copy = clipOf(blockItem(boundBlock), new Set());
    expect(copy).toEqual({
      title: 'Review',
      date: '2026-03-02',
      startMin: 600,
      endMin: 690,
      allDay: false,
      color: '#aa3355',
      location: 'Room 4',
      description: 'Agenda',
      alertMinutes: 15,
      repeat: 'none',
      kind: 'event',
      category: 'meeting',
      projectId: 'p1',
      calendarProvider: 'google',
      calendarId: 'work',
    });
  });

  it.each([
    ['a movable calendar is kept', true, { calendarProvider: 'google', calendarId: 'work' }],
    ['a calendar that cannot be written is dropped', false, {}],
  ])('provider event: %s', (_name, movable, calendar) => {
    const set = new Set(movable ? [movableKey('google', 'work')] : []);
    const copy = clipOf(eventItem(event(), set), set);
    expect(copy).toMatchObject({
      title: 'Planning',
      category: 'focus',
      location: 'Hall',
      alertMinutes: 5,
      repeat: 'none',
    });
    expect({ calendarProvider: copy.calendarProvider, calendarId: copy.calendarId }).toEqual({
      calendarProvider: undefined,
      calendarId: undefined,
      ...calendar,
    });
  });
});

describe('placing pasted copies', () => {
  it.each([
    ['a one-hour copy at 14:00 on another day', [clip({})], '2026-03-05', 840, ['2026-03-05 840-900']],
    [
      'a two-hour copy at 23:30 ends the day',
      [clip({ startMin: 600, endMin: 720 })],
      '2026-03-05',
      1410,
      ['2026-03-05 1320-1440'],
    ],
    [
      'without minutes the copy keeps its times',
      [clip({ startMin: 615, endMin: 660 })],
      '2026-03-06',
      undefined,
      ['2026-03-06 615-660'],
    ],
    [
      'an all-day copy keeps its day span',
      [clip({ allDay: true, startMin: 0, endMin: 1440 })],
      '2026-03-06',
      600,
      ['2026-03-06 0-1440'],
    ],
    [
      'a zero-length copy keeps one minute',
      [clip({ startMin: 600, endMin: 600 })],
      '2026-03-02',
      1440,
      ['2026-03-02 1439-1440'],
    ],
    [
      'Monday, Tuesday and Thursday onto Friday give Friday, Saturday and Monday',
      [
        clip({ date: '2026-03-02' }),
        clip({ date: '2026-03-03', startMin: 60, endMin: 120 }),
        clip({ date: '2026-03-05' }),
      ],
      '2026-03-06',
      300,
      ['2026-03-06 540-600', '2026-03-07 60-120', '2026-03-09 540-600'],
    ],
    ['nothing copied pastes nothing', [], '2026-03-06', 300, []],
  ])('%s', (_name, clips, date, minutes, expected) => {
    expect(slots(placeClips(clips, date, minutes))).toEqual(expected);
  });

  it('keeps every detail of the copy', () => {
    const [pasted] = placeClips([clipOf(blockItem(boundBlock), new Set())], '2026-03-10', 480);
    expect(pasted).toMatchObject({
      title: 'Review',
      location: 'Room 4',
      description: 'Agenda',
      calendarId: 'work',
      category: 'meeting',
    });
    expect(pasted).not.toHaveProperty('remoteEventId');
  });
});

describe('duplicates', () => {
  it.each([
    [
      'one timed item lands on itself',
      [clip({ date: '2026-03-04', startMin: 630, endMin: 675 })],
      ['2026-03-04 630-675'],
    ],
    ['one all-day item keeps its date', [clip({ allDay: true, startMin: 0, endMin: 1440 })], ['2026-03-02 0-1440']],
    [
      'several keep their dates and times',
      [clip({ date: '2026-03-05', startMin: 60, endMin: 90 }), clip({ date: '2026-03-03' })],
      ['2026-03-05 60-90', '2026-03-03 540-600'],
    ],
  ])('%s', (_name, clips, expected) => {
    expect(slots(duplicateClips(clips))).toEqual(expected);
  });
});

describe('paste date without a date of its own', () => {
  const week = ['2026-03-02', '2026-03-03', '2026-03-04'];
  it.each([
    ['the selected item’s date first', '2026-03-04', '2026-03-03', '2026-03-02', '2026-03-04'],
    ['then the last clicked date', null, '2026-03-03', '2026-03-02', '2026-03-03'],
    ['then today when shown', null, null, '2026-03-02', '2026-03-02'],
    ['else the first shown day', null, null, '2026-04-01', '2026-03-02'],
  ])('%s', (_name, selectedDate, lastClickedDate, today, expected) => {
    expect(pasteDate({ selectedDate, lastClickedDate, today, visibleDates: week })).toBe(expected);
  });
});
