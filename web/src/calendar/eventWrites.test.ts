import { describe, expect, it, vi } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import type { Block } from '../workspace/records';
import type { BoundBlock } from './boundBlock';
import { createCalendarClient } from './client';
import { createCalendarController } from './controller';
import { createEventWriteQueue } from './eventQueue';
import { googleEvent } from './blocks/testing';
import { emptyConnection, type ExternalEvent, type RemoteEvent } from './types';

const ACCOUNT = 'me@example.com';

const remote = (fields: Partial<RemoteEvent> = {}) => googleEvent({ etag: '"v1"', ...fields });

/** A controller over a writable Google calendar whose core answers saves from `answer`. */
function setup(
  blocks: Block[] = [],
  answer: (input: Record<string, unknown>, n: number) => Partial<RemoteEvent> = () => ({}),
  deleteFails = false,
) {
  const store = createWorkspaceStore({
    ...defaultWorkspaceState(),
    ready: true,
    blocks,
    connections: {
      google: {
        ...emptyConnection(),
        enabled: true,
        account: ACCOUNT,
        canWrite: true,
        selectedIds: ['work'],
        calendars: [
          { id: 'work', title: 'Work', color: null, source: null, timeZone: null, primary: true, writable: true },
        ],
      },
    },
  });
  const saves: Record<string, unknown>[] = [];
  const deletes: Record<string, unknown>[] = [];
  const client = createCalendarClient(async <T>(command: string, args: Record<string, unknown> = {}) => {
    if (command === 'calendar_delete_event') {
      deletes.push(args);
      if (deleteFails) throw new Error('offline');
      return null as T;
    }
    if (command !== 'calendar_save_event') throw new Error(`unexpected ${command}`);
    const input = args.input as Record<string, unknown>;
    saves.push(input);
    return { ...remote(), ...input, ...answer(input, saves.length) } as T;
  });
  const controller = createCalendarController(store, client);
  controller.view.set({ zone: 'UTC' });
  const item = (id = 'google:work:e1') =>
    controller.view.get().externalEvents.find((e) => e.sourceId === id) as ExternalEvent;
  return { store, controller, saves, deletes, item };
}

describe('version tags of provider event writes', () => {
  it('chooses the tag to send from what this window has seen', () => {
    const queue = createEventWriteQueue();
    const key = { provider: 'google', calendarId: 'work', eventId: 'e1', account: ACCOUNT };
    const cases: [string, string | undefined, string | undefined][] = [
      // [what happens, tag the event shows, tag sent]
      ['first write sends the shown tag', 'v1', 'v1'],
      ['the view still shows the replaced tag: the newer one goes', 'v1', 'v2'],
      ['an older tag we replaced too', 'v2', 'v3'],
      ['someone else changed it: their tag goes and starts over', 'v9', 'v9'],
      ['our own replaced tags are forgotten then', 'v1', 'v1'],
    ];
    const answers = ['v2', 'v3', 'v10', 'v4'];
    for (const [what, shown, sent] of cases) {
      expect(queue.tagToSend(key, shown), what).toBe(sent);
      queue.remember(key, answers.shift());
    }
    const other = { ...key, account: 'other@example.com' };
    expect(queue.tagToSend(other, 'v2'), 'another account has its own tags').toBe('v2');
  });

  it('sends the answered tag when the same stale item is moved twice, and the provider’s new tag after a reload', async () => {
    const { controller, saves, item } = setup([], (_input, n) => ({ etag: `"v${n + 1}"` }));
    controller.showEvents([remote()]);
    const stale = item();
    expect(await controller.writeEvent(stale, { startMin: 600, endMin: 630 })).toBe(true);
    // The reload has not come: the second move starts from the item as it was.
    expect(await controller.writeEvent(stale, { startMin: 660, endMin: 690 })).toBe(true);
    controller.showEvents([remote({ etag: '"changed-elsewhere"' })]);
    expect(await controller.writeEvent(item(), { title: 'Renamed' })).toBe(true);
    expect(saves.map((s) => s.etag)).toEqual(['"v1"', '"v2"', '"changed-elsewhere"']);
  });

  it('runs writes of one event one after another', async () => {
    const order: string[] = [];
    let release!: () => void;
    const first = new Promise<void>((resolve) => (release = resolve));
    const queue = createEventWriteQueue();
    const key = { provider: 'google', calendarId: 'work', eventId: 'e1', account: ACCOUNT };
    const a = queue.run(key, async () => {
      order.push('a starts');
      await first;
      order.push('a ends');
    });
    const b = queue.run(key, async () => void order.push('b'));
    const other = queue.run({ ...key, eventId: 'e2' }, async () => void order.push('other event'));
    await other;
    expect(order).toEqual(['a starts', 'other event']);
    release();
    await Promise.all([a, b]);
    expect(order).toEqual(['a starts', 'other event', 'a ends', 'b']);
  });

  it('a failed write does not hold up the next one', async () => {
    const queue = createEventWriteQueue();
    const key = { provider: 'google', calendarId: 'work', eventId: 'e1', account: ACCOUNT };
    await expect(queue.run(key, async () => Promise.reject(new Error('412')))).rejects.toThrow('412');
    await expect(queue.run(key, async () => 'next')).resolves.toBe('next');
  });
});

describe('blocks of a series after a series write', () => {
  const occurrence = (day: string, fields: Partial<RemoteEvent> = {}) =>
    remote({
      id: `google:work:s1_${day}`,
      eventId: `s1_${day}`,
      recurringEventId: 's1',
      originalStartTime: `2026-05-${day}T09:00:00Z`,
      start: `2026-05-${day}T09:00:00Z`,
      end: `2026-05-${day}T09:30:00Z`,
      ...fields,
    });
  const block = (day: string, fields: Partial<BoundBlock> = {}): BoundBlock => ({
    id: `b${day}`,
    title: 'Standup',
    date: `2026-05-${day}`,
    startMin: 540,
    endMin: 570,
    category: 'meeting',
    status: 'confirmed',
    calendarProvider: 'google',
    calendarId: 'work',
    remoteAccount: ACCOUNT,
    remoteEventId: `s1_${day}`,
    recurringEventId: 's1',
    originalStartTime: `2026-05-${day}T09:00:00Z`,
    remoteSync: 'synced',
    ...fields,
  });

  async function seriesWrite(
    scope: 'following' | 'all',
    changes: Record<string, unknown>,
    saved: Partial<RemoteEvent>,
  ) {
    const blocks = [
      block('04'),
      block('05'),
      block('06'),
      block('07', { calendarId: 'home' }),
      block('08', { recurringEventId: 'other' }),
    ];
    const { store, controller, saves, item } = setup(blocks, () => saved);
    controller.showEvents([occurrence('05')]);
    const writing = controller.writeEvent(item('google:work:s1_05'), changes);
    await vi.waitFor(() => expect(controller.view.get().scopeRequest).not.toBeNull());
    const request = controller.view.get().scopeRequest;
    expect(request?.scopes).toEqual(['this', 'following', 'all']);
    await request!.run(scope, false);
    expect(await writing).toBe(true);
    const byId = Object.fromEntries(store.getState().blocks.map((b) => [b.id, b as BoundBlock]));
    return { byId, saves };
  }

  it('"all" moves every block of the series by the edit and keeps other calendars and series', async () => {
    const { byId, saves } = await seriesWrite(
      'all',
      { date: '2026-05-06', startMin: 600, endMin: 660, title: 'Daily' },
      { eventId: 's1_06', recurringEventId: 's2', originalStartTime: '2026-05-06T10:00:00Z' },
    );
    expect(saves[0].recurrence).toEqual({ scope: 'all', seriesId: 's1', originalStartTime: '2026-05-05T09:00:00Z' });
    expect(byId.b04).toMatchObject({
      date: '2026-05-05',
      startMin: 600,
      endMin: 660,
      title: 'Daily',
      recurringEventId: 's2',
    });
    expect(byId.b06).toMatchObject({ date: '2026-05-07', startMin: 600, endMin: 660, remoteEventId: 's1_06' });
    // The edited occurrence takes the answer's ids.
    expect(byId.b05).toMatchObject({
      date: '2026-05-06',
      remoteEventId: 's1_06',
      originalStartTime: '2026-05-06T10:00:00Z',
    });
    expect(byId.b07).toEqual(block('07', { calendarId: 'home' }));
    expect(byId.b08).toEqual(block('08', { recurringEventId: 'other' }));
  });

  it('"following" leaves earlier occurrences and wraps a start past midnight into the next day', async () => {
    const { byId } = await seriesWrite(
      'following',
      { startMin: 1410, endMin: 1440 },
      { eventId: 's9', recurringEventId: 's9' },
    );
    expect(byId.b04).toEqual(block('04'));
    expect(byId.b05).toMatchObject({ date: '2026-05-05', startMin: 1410, endMin: 1440, recurringEventId: 's9' });
    expect(byId.b06).toMatchObject({ date: '2026-05-06', startMin: 1410, recurringEventId: 's9' });
  });

  it('a series shifted back before midnight moves to the previous day', async () => {
    const { byId } = await seriesWrite('all', { date: '2026-05-04', startMin: 1380, endMin: 1410 }, {});
    expect(byId.b05).toMatchObject({ date: '2026-05-04', startMin: 1380, endMin: 1410 });
    expect(byId.b04).toMatchObject({ date: '2026-05-03', startMin: 1380 });
  });

  it.each([
    ['succeeds', false, ['b04', 'b07', 'b08']],
    ['fails', true, ['b04', 'b05', 'b06', 'b07', 'b08']],
  ])('a "following" delete removes the covered blocks and keeps them when it %s', async (_name, fails, left) => {
    const blocks = [
      block('04'),
      block('05'),
      block('06'),
      block('07', { calendarId: 'home' }),
      block('08', { recurringEventId: 'other' }),
    ];
    const { store, controller, deletes, item } = setup(blocks, () => ({}), fails);
    controller.showEvents([occurrence('05')]);
    const removing = controller.removeEvent(item('google:work:s1_05'));
    await vi.waitFor(() => expect(controller.view.get().scopeRequest).not.toBeNull());
    await controller.view.get().scopeRequest!.run('following', false);
    await removing;
    expect(deletes[0].recurrence).toEqual({
      scope: 'following',
      seriesId: 's1',
      originalStartTime: '2026-05-05T09:00:00Z',
    });
    expect(
      store
        .getState()
        .blocks.map((b) => b.id)
        .sort(),
    ).toEqual(left);
  });
});
