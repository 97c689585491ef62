import { describe, expect, it } from 'vitest';
import type { EventWindowResult } from './client';
import { eventWriteInterval, IntervalError } from './interval';
import { createWriteOverlay } from './overlay';
import { projectEvents } from './projection';
import { createCalendarSync, emptySelection, type Fresh, type SyncStatus } from './sync';
import type { AccountStamp, RemoteEvent } from './types';

const accounts: AccountStamp = { google: 'me@example.com', apple: null, outlook: null, caldav: null, dida: null };
const range = { start: '2026-05-04T00:00:00Z', end: '2026-05-11T00:00:00Z' };

function event(id: string, calendarId: string, title = id): RemoteEvent {
  return {
    id: `google:${calendarId}:${id}`,
    eventId: id,
    provider: 'google',
    calendarId,
    calendarTitle: calendarId === 'work' ? 'Work' : 'Home',
    title,
    start: '2026-05-05T09:00:00Z',
    end: '2026-05-05T10:00:00Z',
    allDay: false,
  };
}

const deferred = <T>() => {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
};

function harness() {
  const published: { titles: string[]; fresh: Fresh | null }[] = [];
  const statuses: SyncStatus[][] = [];
  const calls: string[] = [];
  let cached = deferred<RemoteEvent[]>();
  let batch = deferred<EventWindowResult>();
  let now = 1000;
  const sync = createCalendarSync({
    cached: () => (calls.push('cached'), cached.promise),
    batch: (provider, ids) => (calls.push(`${provider}:${ids.join(',')}`), batch.promise),
    publish: (events, _start, fresh) => published.push({ titles: events.map((e) => e.title), fresh }),
    countItems: (events) => events.length,
    status: (list) => statuses.push(list),
    accountChanged: () => calls.push('accountChanged'),
    clearEvents: () => calls.push('clear'),
    setError: () => undefined,
    now: () => now,
    messages: {
      syncing: 'Syncing',
      synced: 'Synced',
      partial: (calendars, detail) =>
        `Calendars ${calendars} were not updated; existing events were retained: ${detail}`,
      translate: (error) => String(error),
    },
  });
  return {
    sync,
    published,
    statuses,
    calls,
    next() {
      cached = deferred();
      batch = deferred();
    },
    get cached() {
      return cached;
    },
    get batch() {
      return batch;
    },
    tick: (ms: number) => (now += ms),
  };
}

const selection = (...ids: string[]) => ({ ...emptySelection(), google: ids });

describe('range loading', () => {
  it('shows the cache first, then the provider batch, and keeps a failed calendar’s events', async () => {
    const h = harness();
    const run = h.sync.start(selection('work', 'home'), range, accounts);
    h.cached.resolve([event('a', 'work', 'cached a'), event('h', 'home', 'cached h')]);
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(h.published.at(-1)?.titles).toEqual(['cached a', 'cached h']);
    h.batch.resolve({
      events: [event('a', 'work', 'fresh a')],
      successfulCalendarIds: ['work'],
      failures: [{ title: 'Home', error: 'timeout' }],
    });
    await run.done;
    expect(h.published.at(-1)).toEqual({
      titles: ['cached h', 'fresh a'],
      fresh: { provider: 'google', calendarIds: ['work'] },
    });
    expect(h.statuses.at(-1)).toEqual([
      {
        provider: 'google',
        phase: 'error',
        detail: 'Calendars 「Home」 were not updated; existing events were retained: timeout',
        count: 2,
      },
    ]);
  });

  it('ignores a cache answer that comes after a fetch, and a stopped run publishes nothing', async () => {
    const h = harness();
    const run = h.sync.start(selection('work'), range, accounts);
    h.batch.resolve({ events: [event('a', 'work', 'fresh')], successfulCalendarIds: ['work'], failures: [] });
    await new Promise((r) => setTimeout(r, 0));
    h.cached.resolve([event('a', 'work', 'stale')]);
    await run.done;
    expect(h.published.map((p) => p.titles)).toEqual([['fresh']]);

    h.next();
    const stopped = h.sync.start(selection('work'), range, accounts);
    stopped.stop();
    h.cached.resolve([event('b', 'work')]);
    h.batch.resolve({ events: [event('b', 'work')], successfulCalendarIds: ['work'], failures: [] });
    await stopped.done;
    expect(h.published).toHaveLength(1);
  });

  it('drops a deselected calendar’s events at once and sends nothing without a selection', async () => {
    const h = harness();
    const first = h.sync.start(selection('work', 'home'), range, accounts);
    h.cached.resolve([]);
    h.batch.resolve({
      events: [event('a', 'work'), event('h', 'home')],
      successfulCalendarIds: ['work', 'home'],
      failures: [],
    });
    await first.done;
    h.next();
    h.sync.start(selection('work'), range, accounts);
    expect(h.published.at(-1)?.titles).toEqual(['a']);

    const calls = h.calls.length;
    h.sync.start(emptySelection(), range, accounts);
    expect(h.calls.slice(calls)).toEqual(['clear']);
    expect(h.statuses.at(-1)).toEqual([]);
  });

  it('starts nothing for a refocus within 5 s of an identical successful load, and clears events on an account change', async () => {
    const h = harness();
    const first = h.sync.start(selection('work'), range, accounts);
    h.cached.resolve([]);
    h.batch.resolve({ events: [event('a', 'work')], successfulCalendarIds: ['work'], failures: [] });
    await first.done;
    const calls = h.calls.length;
    h.tick(4000);
    h.sync.start(selection('work'), range, accounts, true);
    expect(h.calls.length).toBe(calls);
    h.tick(2000);
    h.next();
    h.sync.start(selection('work'), range, accounts, true);
    expect(h.calls.length).toBeGreaterThan(calls);

    h.next();
    h.sync.start(selection('work'), range, { ...accounts, google: 'other@example.com' });
    expect(h.calls).toContain('accountChanged');
    expect(h.published.at(-1)?.titles).toEqual([]);
  });
});

describe('the interval sent for an edited provider event', () => {
  const [lateFirst, lateSecond] = projectEvents(
    [{ ...event('late', 'work'), start: '2026-05-04T22:00:00Z', end: '2026-05-05T02:00:00Z' }],
    'UTC',
  );

  it('moves the whole event by the change made to one of its day pieces', () => {
    const interval = eventWriteInterval(lateSecond, { date: '2026-05-05', startMin: 60, endMin: 180 }, 'UTC');
    expect(interval).toMatchObject({
      start: '2026-05-04T23:00:00.000Z',
      end: '2026-05-05T03:00:00.000Z',
      preserveSchedule: false,
    });
    const nextDay = eventWriteInterval(lateFirst, { date: '2026-05-05', startMin: 1320, endMin: 1440 }, 'UTC');
    // Only the date moved: the original seconds and their digits are carried over.
    expect(nextDay).toMatchObject({ start: '2026-05-05T22:00:00Z', end: '2026-05-06T02:00:00Z' });
  });

  it('sends an unchanged schedule exactly as the provider gave it', () => {
    const [item] = projectEvents(
      [{ ...event('ns', 'work'), start: '2026-05-05T09:00:00.123456789+02:00', end: '2026-05-05T10:00:00+02:00' }],
      'Europe/Berlin',
    );
    expect(
      eventWriteInterval(item, { date: item.date, startMin: item.startMin, endMin: item.endMin }, 'Europe/Berlin'),
    ).toEqual({
      start: '2026-05-05T09:00:00.123456789+02:00',
      end: '2026-05-05T10:00:00+02:00',
      allDay: false,
      preserveSchedule: true,
      timeZone: 'Europe/Berlin',
    });
  });

  it('moves all-day events by whole days and refuses an inverted result', () => {
    const [day] = projectEvents(
      [{ ...event('d', 'work'), allDay: true, start: '2026-05-05', end: '2026-05-06' }],
      'UTC',
    );
    expect(eventWriteInterval(day, { date: '2026-05-07', startMin: 0, endMin: 1440 }, 'UTC')).toMatchObject({
      start: '2026-05-07',
      end: '2026-05-08',
      allDay: true,
    });
    const [timed] = projectEvents([event('t', 'work')], 'UTC');
    expect(() => eventWriteInterval(timed, { date: timed.date, startMin: 540, endMin: 500 }, 'UTC')).toThrow(
      IntervalError,
    );
  });
});

describe('the write overlay', () => {
  const base = event('a', 'work', 'Before');
  const accountOf = () => 'me@example.com';

  it('shows a write at once and keeps it until a fetch that started after the answer shows it', () => {
    const overlay = createWriteOverlay();
    overlay.stageWrite({ id: base.id, account: 'me@example.com', changes: { title: 'After' } });
    expect(overlay.apply([base], 0, null, accountOf)[0].title).toBe('After');
    overlay.settleWrite(base.id, 100);
    // A fetch that started before the answer does not retire it, even when it already shows the change.
    expect(overlay.apply([{ ...base, title: 'Before' }], 50, new Set(['work']), accountOf)[0].title).toBe('After');
    overlay.apply([{ ...base, title: 'After' }], 150, new Set(['work']), accountOf);
    expect(overlay.hasPending()).toBe(false);
  });

  it('hides a deleted occurrence or the covered part of a series until the server no longer answers it', () => {
    const overlay = createWriteOverlay();
    const occurrences = ['2026-05-04', '2026-05-05', '2026-05-06'].map((date) => ({
      ...event(`s_${date}`, 'work', 'Daily'),
      recurringEventId: 's',
      originalStartTime: `${date}T09:00:00Z`,
      start: `${date}T09:00:00Z`,
      end: `${date}T10:00:00Z`,
    }));
    overlay.stageDelete({
      id: occurrences[1].id,
      calendarId: 'work',
      account: 'me@example.com',
      series: { seriesId: 's', from: occurrences[1].originalStartTime },
    });
    expect(overlay.apply(occurrences, 0, null, accountOf).map((e) => e.eventId)).toEqual(['s_2026-05-04']);
    overlay.settleDelete(occurrences[1].id, 100);
    overlay.apply(occurrences.slice(0, 1), 200, new Set(['work']), accountOf);
    expect(overlay.hasPending()).toBe(false);
  });
});
