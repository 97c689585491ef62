import { describe, expect, it, vi } from 'vitest';
import { defaultWorkspaceState } from '../../workspace/state';
import { createWorkspaceStore } from '../../workspace/store';
import type { Task } from '../../workspace/records';
import { createCalendarClient } from '../client';
import { createCalendarController, type EventChanges } from '../controller';
import { emptyConnection, type Connection, type ExternalEvent, type RemoteEvent } from '../types';
import { calendarText } from '../texts';
import { googleEvent } from './testing';
import type { TimeBlock } from './timeBlock';
import { blockWriteText } from './writeErrors';

const GOOGLE_ACCOUNT = 'me@example.com';
const APPLE_ACCOUNT = 'me@icloud.com';
const CALENDAR_COLOR = '#039be5';

const connection = (account: string, ...ids: string[]): Connection => ({
  ...emptyConnection(),
  enabled: true,
  account,
  canWrite: true,
  selectedIds: ids,
  calendars: ids.map((id) => ({
    id,
    title: id,
    color: CALENDAR_COLOR,
    source: null,
    timeZone: null,
    primary: false,
    writable: id !== 'readonly',
  })),
});

const remote = (fields: Partial<RemoteEvent> = {}) =>
  googleEvent({
    calendarTitle: 'work',
    title: 'Design review',
    end: '2026-05-05T10:00:00Z',
    color: CALENDAR_COLOR,
    ...fields,
  });

const occurrence = remote({
  id: 'google:work:s1_0505',
  eventId: 's1_0505',
  recurringEventId: 's1',
  originalStartTime: '2026-05-05T09:00:00Z',
});

const TASK = { id: 't1', projectId: 'p1', title: 'Write the report', hours: 1, status: 'todo' } as Task;

interface Sent {
  command: string;
  provider: unknown;
  calendarId: unknown;
  eventId: unknown;
  recurrence?: unknown;
}

/** A controller over a Google and an iCloud account whose core records every write and answers it. */
function setup(blocks: TimeBlock[] = []) {
  const store = createWorkspaceStore({
    ...defaultWorkspaceState(),
    ready: true,
    blocks,
    tasks: [TASK],
    connections: {
      google: connection(GOOGLE_ACCOUNT, 'work', 'home', 'readonly'),
      apple: connection(APPLE_ACCOUNT, 'family'),
    },
  });
  const sent: Sent[] = [];
  let gate: Promise<void> = Promise.resolve();
  let created = 0;
  const client = createCalendarClient(async <T>(command: string, args: Record<string, unknown> = {}) => {
    await gate;
    if (command === 'calendar_delete_event') {
      sent.push({
        command,
        provider: args.provider,
        calendarId: args.calendarId,
        eventId: args.eventId,
        recurrence: args.recurrence,
      });
      return null as T;
    }
    if (command !== 'calendar_save_event') throw new Error(`unexpected ${command}`);
    const input = args.input as Record<string, unknown>;
    sent.push({ command, provider: input.provider, calendarId: input.calendarId, eventId: input.eventId });
    const eventId = (input.eventId as string | undefined) ?? `new-${++created}`;
    return {
      ...remote(),
      // The answer carries no colour of its own, so the block keeps what it sent.
      color: null,
      ...input,
      id: `${String(input.provider)}:${String(input.calendarId)}:${eventId}`,
      eventId,
    } as T;
  });
  const controller = createCalendarController(store, client);
  controller.view.set({ zone: 'UTC' });
  const item = (id: string) => controller.view.get().externalEvents.find((e) => e.sourceId === id) as ExternalEvent;
  const stored = () => store.getState().blocks as TimeBlock[];
  return {
    store,
    controller,
    sent,
    item,
    stored,
    /** Holds every command until the returned function is called. */
    hold: () => {
      let release!: () => void;
      gate = new Promise((resolve) => (release = resolve));
      return release;
    },
  };
}

const boundBlock = (fields: Partial<TimeBlock> = {}): TimeBlock => ({
  id: 'b1',
  title: 'Design review',
  date: '2026-05-05',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
  calendarProvider: 'google',
  calendarId: 'work',
  remoteAccount: GOOGLE_ACCOUNT,
  remoteEventId: 'e1',
  remoteSync: 'synced',
  ...fields,
});

describe('moving a provider event to another calendar', () => {
  it.each([
    ['an event without block gets a new bound block', [] as TimeBlock[], undefined],
    ['the bound block of the event is the one moved', [boundBlock()], 'b1'],
  ])('%s: the new calendar is written first, then the old event is deleted', async (_name, blocks, keptId) => {
    const { controller, sent, item, stored } = setup(blocks);
    controller.showEvents([remote()]);
    expect(
      await controller.moveEventToCalendar(item('google:work:e1'), { provider: 'apple', calendarId: 'family' }),
    ).toBe(true);
    expect(sent).toEqual([
      { command: 'calendar_save_event', provider: 'apple', calendarId: 'family', eventId: undefined },
      {
        command: 'calendar_delete_event',
        provider: 'google',
        calendarId: 'work',
        eventId: 'e1',
        recurrence: undefined,
      },
    ]);
    expect(stored()).toHaveLength(1);
    const moved = stored()[0];
    if (keptId) expect(moved.id).toBe(keptId);
    else expect(moved).toMatchObject({ category: 'meeting', kind: 'event', title: 'Design review' });
    expect(moved).toMatchObject({
      calendarProvider: 'apple',
      calendarId: 'family',
      remoteEventId: 'new-1',
      remoteAccount: APPLE_ACCOUNT,
      remoteSync: 'synced',
      remoteCalendarHistory: [
        { provider: 'google', calendarId: 'work', account: GOOGLE_ACCOUNT, eventId: 'e1', deleted: true },
      ],
    });
    expect(controller.view.get()).toMatchObject({ editingBlockId: moved.id, editing: null });
  });

  it('takes the edit along and keeps only a colour of the event’s own', async () => {
    const { controller, item, stored } = setup();
    controller.showEvents([remote({ color: '#d50000' })]);
    const changes: EventChanges = { title: 'Review (moved)', startMin: 600, endMin: 660 };
    await controller.moveEventToCalendar(item('google:work:e1'), { provider: 'google', calendarId: 'home' }, changes);
    expect(stored()[0]).toMatchObject({ title: 'Review (moved)', startMin: 600, endMin: 660, color: '#d50000' });

    const plain = setup();
    plain.controller.showEvents([remote()]);
    await plain.controller.moveEventToCalendar(plain.item('google:work:e1'), {
      provider: 'google',
      calendarId: 'home',
    });
    expect(plain.stored()[0].color).toBeUndefined();

    const uncoloured = setup();
    uncoloured.store.setState((state) => ({
      connections: {
        ...state.connections,
        google: {
          ...connection(GOOGLE_ACCOUNT, 'work', 'home'),
          calendars: connection(GOOGLE_ACCOUNT, 'work', 'home').calendars.map((c) => ({ ...c, color: null })),
        },
      },
    }));
    uncoloured.controller.showEvents([remote({ color: null })]);
    const target = { provider: 'google', calendarId: 'home' };
    await uncoloured.controller.moveEventToCalendar(uncoloured.item('google:work:e1'), target);
    expect(uncoloured.stored()[0].color, 'the default colour of an uncoloured calendar').toBeUndefined();
  });

  it.each([
    ['to its own calendar', remote(), { provider: 'google', calendarId: 'work' }],
    [
      'an event without id',
      remote({ eventId: null, id: 'google:work:e1' }),
      { provider: 'apple', calendarId: 'family' },
    ],
  ])('does nothing %s', async (_name, event, target) => {
    const { controller, sent, item, stored } = setup();
    controller.showEvents([event]);
    const shown = { ...item('google:work:e1'), ...(event.eventId ? {} : { eventId: undefined }) };
    expect(await controller.moveEventToCalendar(shown, target)).toBe(false);
    expect(sent).toEqual([]);
    expect(stored()).toEqual([]);
    expect(controller.view.get().scopeRequest).toBeNull();
  });

  it('an occurrence may only move as “This event”', async () => {
    const { controller, sent, item, stored } = setup();
    controller.showEvents([occurrence]);
    const moving = controller.moveEventToCalendar(item('google:work:s1_0505'), {
      provider: 'apple',
      calendarId: 'family',
    });
    await vi.waitFor(() => expect(controller.view.get().scopeRequest).not.toBeNull());
    const request = controller.view.get().scopeRequest!;
    expect(request.scopes).toEqual(['this']);
    for (const scope of ['all', 'following'] as const) {
      await expect(request.run(scope, false)).rejects.toThrow(blockWriteText('scope_this_only'));
    }
    expect([blockWriteText('scope_this_only', 'zh'), blockWriteText('scope_this_only', 'en')]).toEqual([
      '切换日历目前仅支持“此活动”范围',
      'Moving between calendars currently supports only “This event”.',
    ]);
    expect(sent).toEqual([]);
    expect(stored()).toEqual([]);

    await request.run('this', false);
    expect(await moving).toBe(true);
    expect(sent.map((s) => [s.command, s.provider, s.eventId, s.recurrence])).toEqual([
      ['calendar_save_event', 'apple', undefined, undefined],
      [
        'calendar_delete_event',
        'google',
        's1_0505',
        { scope: 'this', seriesId: 's1', originalStartTime: '2026-05-05T09:00:00Z' },
      ],
    ]);
  });

  it('waits for the event’s pending write and fails when the account changed meanwhile', async () => {
    const { controller, store, sent, item, stored, hold } = setup();
    controller.showEvents([remote()]);
    const release = hold();
    const writing = controller.writeEvent(item('google:work:e1'), { title: 'Renamed' });
    const moving = controller.moveEventToCalendar(item('google:work:e1'), { provider: 'apple', calendarId: 'family' });
    store.setState((s) => ({
      connections: { ...s.connections, google: connection('someone@else.com', 'work', 'home') },
    }));
    release();
    await writing;
    expect(await moving).toBe(false);
    expect(controller.view.get().syncError).toBe(calendarText('target_changed'));
    expect(sent.filter((s) => s.provider === 'apple')).toEqual([]);
    expect(stored()).toEqual([]);
  });

  it.each([
    ['a timed event past midnight', { start: '2026-05-05T22:00:00Z', end: '2026-05-06T02:00:00Z' }],
    ['an all-day event of three days', { allDay: true, start: '2026-05-05', end: '2026-05-08' }],
  ])('%s is not moved: a block of one day would cut it short', async (_name, fields) => {
    const { controller, sent, item, stored } = setup();
    controller.showEvents([remote(fields)]);
    expect(
      await controller.moveEventToCalendar(item('google:work:e1'), { provider: 'apple', calendarId: 'family' }),
    ).toBe(false);
    expect(controller.view.get().syncError).toBe(blockWriteText('multi_day_move'));
    expect(sent).toEqual([]);
    expect(stored()).toEqual([]);
  });

  it('an event ending at midnight is one day and moves', async () => {
    const { controller, sent, item } = setup();
    controller.showEvents([remote({ start: '2026-05-05T22:00:00Z', end: '2026-05-06T00:00:00Z' })]);
    expect(
      await controller.moveEventToCalendar(item('google:work:e1'), { provider: 'apple', calendarId: 'family' }),
    ).toBe(true);
    expect(sent.map((s) => s.command)).toEqual(['calendar_save_event', 'calendar_delete_event']);
  });

  it('stops when the page changes workspace while the event waits for its pending write', async () => {
    const { controller, store, sent, item, stored, hold } = setup();
    store.setState({ owner: 'workspace-a' });
    controller.showEvents([remote()]);
    const release = hold();
    const writing = controller.writeEvent(item('google:work:e1'), { title: 'Renamed' });
    const moving = controller.moveEventToCalendar(item('google:work:e1'), { provider: 'apple', calendarId: 'family' });
    store.setState({ owner: 'workspace-b' });
    release();
    await writing;
    expect(await moving).toBe(false);
    expect(controller.view.get().syncError).toBe(calendarText('workspace_changed'));
    expect(sent.filter((s) => s.provider === 'apple')).toEqual([]);
    expect(stored()).toEqual([]);
  });

  it('a move refused before it began takes back the block made for it, and keeps a bound one', async () => {
    const fresh = setup();
    fresh.controller.showEvents([remote()]);
    const target = { provider: 'google', calendarId: 'readonly' };
    expect(await fresh.controller.moveEventToCalendar(fresh.item('google:work:e1'), target)).toBe(false);
    expect(fresh.stored()).toEqual([]);
    expect(fresh.sent).toEqual([]);

    const bound = setup([boundBlock()]);
    bound.controller.showEvents([remote()]);
    expect(await bound.controller.moveEventToCalendar(bound.item('google:work:e1'), target)).toBe(false);
    expect(bound.stored()).toEqual([boundBlock()]);
  });
});

describe('linking a provider event to a task', () => {
  it.each([
    ['the bound block takes the task', [boundBlock()], { id: 'b1', category: 'focus' }],
    [
      'a new bound block is made for the event',
      [boundBlock({ calendarId: 'home', id: 'other' })],
      { category: 'meeting', remoteSync: 'synced', remoteAccount: GOOGLE_ACCOUNT },
    ],
  ])('%s and its editor opens', (_name, blocks, expected) => {
    const { controller, item, stored } = setup(blocks);
    controller.showEvents([remote()]);
    const id = controller.linkEventToTask(item('google:work:e1'), 'p1', 't1');
    const linked = stored().find((block) => block.id === id);
    expect(linked).toMatchObject({
      ...expected,
      kind: 'task',
      taskId: 't1',
      projectId: 'p1',
      title: 'Write the report',
      calendarProvider: 'google',
      calendarId: 'work',
      remoteEventId: 'e1',
    });
    expect(stored()).toHaveLength(blocks.length + (blocks.some((b) => b.id === id) ? 0 : 1));
    expect(controller.view.get()).toMatchObject({ editingBlockId: id, editing: null });
  });

  it('links nothing for a task that does not exist', () => {
    const { controller, item, stored } = setup();
    controller.showEvents([remote()]);
    expect(controller.linkEventToTask(item('google:work:e1'), 'p1', 'gone')).toBeNull();
    expect(stored()).toEqual([]);
  });
});

describe('the repeat rule and reminder of an edited event', () => {
  const weekly = { frequency: 'week', interval: 1, weekdays: [2], end: { type: 'never' } };
  it.each([
    ['a repeat rule goes to the bound block', [boundBlock()], { repeat: weekly }, { id: 'b1', repeat: weekly }],
    ['a reminder goes to the bound block', [boundBlock()], { alertMinutes: 15 }, { id: 'b1', alertMinutes: 15 }],
    [
      'an event without block gets one',
      [],
      { repeat: 'week', alertMinutes: 60 },
      { category: 'meeting', kind: 'event', remoteSync: 'synced', repeat: 'week', alertMinutes: 60 },
    ],
    [
      'a block of another occurrence is not this event’s',
      [boundBlock({ originalStartTime: '2026-05-12T09:00:00Z' })],
      { alertMinutes: 5 },
      { category: 'meeting', alertMinutes: 5 },
    ],
  ])('%s', async (_name, blocks, changes, expected) => {
    const { controller, item, stored } = setup(blocks);
    controller.showEvents([remote()]);
    expect(await controller.writeEvent(item('google:work:e1'), changes)).toBe(true);
    const taken = stored().filter((block) => block.remoteEventId === 'e1' && block.calendarId === 'work');
    expect(taken.find((block) => block.repeat !== undefined || block.alertMinutes !== undefined)).toMatchObject({
      ...expected,
      calendarProvider: 'google',
      remoteAccount: GOOGLE_ACCOUNT,
    });
    expect(stored()).toHaveLength(blocks.length + ('id' in expected ? 0 : 1));
  });

  it('an edit without repeat or reminder adds no block', async () => {
    const { controller, item, stored } = setup();
    controller.showEvents([remote()]);
    expect(await controller.writeEvent(item('google:work:e1'), { title: 'Renamed' })).toBe(true);
    expect(stored()).toEqual([]);
  });
});
