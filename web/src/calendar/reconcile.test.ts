import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import type { Block, Task } from '../workspace/records';
import type { BoundBlock } from './boundBlock';
import { projectEvents } from './projection';
import { reconcileRemote } from './reconcile';
import { emptyConnection, type RemoteEvent } from './types';

const ACCOUNT = 'me@example.com';
const FETCH_START = 5000;

function remote(eventId: string, start: string, end: string, fields: Partial<RemoteEvent> = {}): RemoteEvent {
  return {
    id: `google:work:${eventId}`,
    eventId,
    provider: 'google',
    calendarId: 'work',
    calendarTitle: 'Work',
    title: 'Review',
    start,
    end,
    allDay: false,
    ...fields,
  };
}

function bound(id: string, eventId: string | undefined, fields: Partial<BoundBlock> = {}): BoundBlock {
  return {
    id,
    title: 'Review',
    date: '2026-05-05',
    startMin: 540,
    endMin: 600,
    category: 'meeting',
    status: 'confirmed',
    calendarProvider: 'google',
    calendarId: 'work',
    remoteAccount: ACCOUNT,
    ...(eventId ? { remoteEventId: eventId } : {}),
    remoteSync: 'synced',
    remoteWrittenAt: 1000,
    ...fields,
  };
}

function storeWith(blocks: Block[], tasks: Task[] = []) {
  const store = createWorkspaceStore({
    ...defaultWorkspaceState(),
    blocks,
    tasks,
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
  return store;
}

const items = (...events: RemoteEvent[]) => projectEvents(events, 'UTC', { google: ACCOUNT });
const task = (id: string, blockId: string, title = 'Review'): Task => ({
  id,
  projectId: 'p',
  title,
  hours: 1,
  status: 'scheduled',
  blockId,
});

describe('reconciling bound blocks with a load', () => {
  it('moves a block whose event moved on another device and renames its task', () => {
    const store = storeWith(
      [bound('b1', 'e1', { remoteMoveFrom: [{ date: '2026-05-01', startMin: 60, endMin: 120 }], remoteError: 'x' })],
      [task('t1', 'b1')],
    );
    reconcileRemote(
      store,
      items(
        remote('e1', '2026-06-10T14:00:00Z', '2026-06-10T15:30:00Z', {
          title: 'Review (moved)',
          location: 'Room 4',
          link: 'https://meet.google.com/abc',
        }),
      ),
      [],
      FETCH_START,
    );
    const [block] = store.getState().blocks as BoundBlock[];
    expect(block).toMatchObject({
      title: 'Review (moved)',
      date: '2026-06-10',
      startMin: 840,
      endMin: 930,
      location: 'Room 4',
      link: 'https://meet.google.com/abc',
      remoteSync: 'synced',
    });
    expect(block.remoteMoveFrom).toBeUndefined();
    expect(block.remoteError).toBeUndefined();
    expect(store.getState().tasks[0].title).toBe('Review (moved)');
  });

  it('removes a block whose event the provider no longer has and unlinks its task', () => {
    const store = storeWith([bound('b1', 'e1'), bound('b2', 'e2')], [task('t1', 'b1')]);
    reconcileRemote(store, [], [{ provider: 'google', calendarId: 'work', eventId: 'e1' }], FETCH_START);
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['b2']);
    expect(store.getState().tasks[0].blockId).toBeUndefined();
  });

  const moved = items(remote('e1', '2026-06-10T14:00:00Z', '2026-06-10T15:00:00Z'));
  const gone = [{ provider: 'google', calendarId: 'work', eventId: 'e1' }];
  it.each([
    ['a write is under way', { remoteSync: 'pending' as const }],
    ['it changed after the fetch started', { remoteWrittenAt: FETCH_START + 1 }],
    ['it was written with another account', { remoteAccount: 'other@example.com' }],
    ['it is bound to another calendar', { calendarId: 'home' }],
  ])('leaves a block alone when %s', (_name, fields) => {
    const block = bound('b1', 'e1', fields);
    for (const [found, missing] of [
      [moved, []],
      [[], gone],
    ] as const) {
      const store = storeWith([block]);
      reconcileRemote(store, found, missing, FETCH_START);
      expect(store.getState().blocks).toEqual([block]);
    }
  });

  it('keeps a block still bound to an earlier calendar when its event is missing', () => {
    const block = bound('b1', 'e1', {
      remoteCalendarHistory: [{ provider: 'google', calendarId: 'home', eventId: 'old' }],
    });
    const store = storeWith([block]);
    reconcileRemote(store, [], gone, FETCH_START);
    expect(store.getState().blocks).toEqual([block]);
  });

  it('ignores a provider copy that still sits where the block was before its move', () => {
    const block = bound('b1', 'e1', {
      date: '2026-05-06',
      remoteMoveFrom: [{ date: '2026-05-05', startMin: 540, endMin: 600 }],
    });
    const store = storeWith([block]);
    reconcileRemote(store, items(remote('e1', '2026-05-05T09:00:00Z', '2026-05-05T10:00:00Z')), [], FETCH_START);
    expect(store.getState().blocks).toEqual([block]);
  });

  it('binds a block whose create answer was lost to the event that carries its id', () => {
    const store = storeWith([bound('b1', undefined, { remoteSync: 'error' })]);
    reconcileRemote(
      store,
      items(remote('e9', '2026-05-05T09:00:00Z', '2026-05-05T10:00:00Z', { zarpBlockId: 'b1' })),
      [],
      FETCH_START,
    );
    expect(store.getState().blocks[0]).toMatchObject({ remoteEventId: 'e9', remoteSync: 'synced' });
  });

  it('drops a conference request once the event has a link, and changes nothing when all matches', () => {
    const block = bound('b1', 'e1', { conferenceRequestId: 'req-1' });
    const store = storeWith([block]);
    const same = items(remote('e1', '2026-05-05T09:00:00Z', '2026-05-05T10:00:00Z'));
    reconcileRemote(store, same, [], FETCH_START);
    const unchanged = store.getState().blocks;
    expect(unchanged).toEqual([block]);
    reconcileRemote(
      store,
      items(remote('e1', '2026-05-05T09:00:00Z', '2026-05-05T10:00:00Z', { link: 'https://meet.google.com/x' })),
      [],
      FETCH_START,
    );
    expect((store.getState().blocks[0] as BoundBlock).conferenceRequestId).toBeUndefined();
  });
});
