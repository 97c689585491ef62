import { describe, expect, it } from 'vitest';
import type { ExternalEvent } from '../types';
import type { TimeBlock } from './timeBlock';
import { visibleExternalEvents } from './visibility';

const event = (eventId: string, fields: Partial<ExternalEvent> = {}): ExternalEvent => ({
  id: `google:work:${eventId}`,
  sourceId: `google:work:${eventId}`,
  provider: 'google',
  calendarId: 'work',
  calendarTitle: 'Work',
  eventId,
  title: eventId,
  date: '2026-12-17',
  startMin: 540,
  endMin: 600,
  allDay: false,
  color: '#1A73E8',
  eventStartValue: '2026-12-17T09:00:00+00:00',
  eventEndValue: '2026-12-17T10:00:00+00:00',
  ...fields,
});

const block = (fields: Partial<TimeBlock>): TimeBlock => ({
  id: 'b1',
  title: 'Review',
  date: '2026-12-17',
  startMin: 540,
  endMin: 600,
  category: 'meeting',
  status: 'confirmed',
  ...fields,
});

const shown = (events: ExternalEvent[], blocks: TimeBlock[]) =>
  visibleExternalEvents(events, blocks, { google: 'me@example.com', apple: 'me@icloud.com' }).map((e) => e.eventId);

describe('visibleExternalEvents', () => {
  it.each([
    [
      'the event a bound block stands for',
      block({ calendarProvider: 'google', calendarId: 'work', remoteEventId: 'e1' }),
      ['e2'],
    ],
    [
      'the old event of a block moving to another calendar until its delete went through',
      block({
        calendarProvider: 'apple',
        calendarId: 'home',
        remoteSync: 'pending',
        remoteCalendarHistory: [
          { provider: 'google', calendarId: 'work', account: 'me@example.com', eventId: 'e1', deleted: false },
        ],
      }),
      ['e2'],
    ],
    [
      'nothing once the old event is deleted',
      block({
        calendarProvider: 'apple',
        calendarId: 'home',
        remoteCalendarHistory: [
          { provider: 'google', calendarId: 'work', account: 'me@example.com', eventId: 'e1', deleted: true },
        ],
      }),
      ['e1', 'e2'],
    ],
    ['nothing for a local block', block({}), ['e1', 'e2']],
  ])('hides %s', (_, b, expected) => {
    expect(shown([event('e1'), event('e2')], [b])).toEqual(expected);
  });
});
