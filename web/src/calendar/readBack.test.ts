import { describe, expect, it } from 'vitest';
import type { EventWindowResult } from './client';
import type { EventKey } from './reconcile';
import { createCalendarSync, emptySelection, type LinkedBlock } from './sync';
import type { AccountStamp, RemoteEvent } from './types';

const accounts: AccountStamp = { google: 'me@example.com', apple: null, outlook: null, caldav: null, dida: null };
const range = { start: '2026-05-04T00:00:00Z', end: '2026-05-11T00:00:00Z' };

function event(eventId: string, calendarId = 'work', start = '2026-05-05T09:00:00Z'): RemoteEvent {
  return {
    id: `google:${calendarId}:${eventId}`,
    eventId,
    provider: 'google',
    calendarId,
    calendarTitle: calendarId,
    title: eventId,
    start,
    end: start.replace('09:00', '10:00'),
    allDay: false,
  };
}

const link = (eventId: string, fields: Partial<LinkedBlock> = {}): LinkedBlock => ({
  calendarId: 'work',
  eventId,
  account: 'me@example.com',
  pending: false,
  ...fields,
});

/** One load of the "work" and "home" calendars, "home" failing, with the given linked blocks and provider answers. */
async function load(linked: LinkedBlock[], answers: Record<string, RemoteEvent | null | Error>) {
  const gets: string[] = [];
  const reconciled: { events: string[]; missing: EventKey[]; fetchStart: number }[] = [];
  const shown: string[][] = [];
  const result: EventWindowResult = {
    events: [event('inside')],
    successfulCalendarIds: ['work'],
    failures: [{ calendarId: 'home', title: 'Home', error: 'offline' }],
  };
  const sync = createCalendarSync({
    cached: async () => [],
    batch: async () => result,
    get: async (_provider, calendarId, eventId) => {
      gets.push(`${calendarId}/${eventId}`);
      const answer = answers[eventId];
      if (answer instanceof Error) throw answer;
      return answer ?? null;
    },
    linked: (provider) => (provider === 'google' ? linked : []),
    reconcile: (events, missing, fetchStart) =>
      reconciled.push({ events: events.map((e) => e.eventId ?? e.id), missing, fetchStart }),
    publish: (events) => shown.push(events.map((e) => e.eventId ?? e.id)),
    countItems: (events) => events.length,
    status: () => undefined,
    accountChanged: () => undefined,
    clearEvents: () => undefined,
    setError: () => undefined,
    now: () => 4242,
    messages: { syncing: 's', synced: 'ok', partial: (c, d) => `${c}${d}`, translate: String },
  });
  await sync.start({ ...emptySelection(), google: ['work', 'home'] }, range, accounts).done;
  return { gets, reconciled, shown };
}

describe('reading back linked events outside the window', () => {
  it('reads only blocks whose event the window missed, on a calendar that answered, with a settled write', async () => {
    const { gets } = await load(
      [
        link('inside'),
        link('far-away'),
        link('far-away'),
        link('pending', { pending: true }),
        link('failed-calendar', { calendarId: 'home' }),
        link('other-account', { account: 'someone@example.com' }),
        link('ME-CASE', { account: 'ME@example.com' }),
      ],
      {},
    );
    expect(gets.sort()).toEqual(['work/ME-CASE', 'work/far-away']);
  });

  it('reconciles with read-back events but shows only the window', async () => {
    const moved = event('far-away', 'work', '2026-09-01T09:00:00Z');
    const { reconciled, shown } = await load([link('far-away')], { 'far-away': moved });
    expect(reconciled).toEqual([{ events: ['inside', 'far-away'], missing: [], fetchStart: 4242 }]);
    expect(shown.at(-1)).toEqual(['inside']);
  });

  it('reports an event the provider no longer has as missing, and a failed read as nothing', async () => {
    const { reconciled } = await load([link('deleted'), link('flaky')], {
      deleted: null,
      flaky: new Error('timeout'),
    });
    expect(reconciled).toEqual([
      {
        events: ['inside'],
        missing: [{ provider: 'google', calendarId: 'work', eventId: 'deleted' }],
        fetchStart: 4242,
      },
    ]);
  });
});
