import { describe, expect, it } from 'vitest';
import type { EventWindowResult } from './client';
import { createCalendarSync, emptySelection } from './sync';
import type { AccountStamp, RemoteEvent } from './types';

const stamp = (google: string): AccountStamp => ({ google, apple: null, outlook: null, caldav: null, dida: null });

const event: RemoteEvent = {
  id: 'google:work:e1',
  eventId: 'e1',
  provider: 'google',
  calendarId: 'work',
  calendarTitle: 'Work',
  title: 'From the old account',
  start: '2026-05-05T09:00:00Z',
  end: '2026-05-05T10:00:00Z',
  allDay: false,
};

describe('a load whose account changed while it ran', () => {
  it.each([
    ['unchanged', 'me@example.com', [['From the old account']]],
    ['changed', 'other@example.com', []],
  ])('publishes the answer only when the account is %s', async (_name, after, published) => {
    let current = stamp('me@example.com');
    let answer!: (result: EventWindowResult) => void;
    const shown: string[][] = [];
    const sync = createCalendarSync({
      cached: async () => [],
      batch: () => new Promise((resolve) => (answer = resolve)),
      accounts: () => current,
      publish: (events) => shown.push(events.map((e) => e.title)),
      countItems: (events) => events.length,
      status: () => undefined,
      accountChanged: () => undefined,
      clearEvents: () => undefined,
      setError: () => undefined,
      now: () => 1,
      messages: { syncing: 's', synced: 'ok', partial: (c, d) => c + d, translate: String },
    });
    const run = sync.start(
      { ...emptySelection(), google: ['work'] },
      { start: '2026-05-04T00:00:00Z', end: '2026-05-11T00:00:00Z' },
      current,
    );
    current = stamp(after);
    answer({ events: [event], successfulCalendarIds: ['work'], failures: [] });
    await run.done;
    expect(shown).toEqual(published);
  });
});
