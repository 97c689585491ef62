// After a load: calendar-bound blocks follow what their provider events look
// like now. A block whose event moved on another device takes the new time,
// one whose event is gone disappears, and a block whose create answer was lost
// finds its event again by the block id the event carries.
import type { Block, Task } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';
import { blockAccount, isCalendarBound, type BoundBlock } from './boundBlock';
import { sameAccount } from './client';
import { connectionsOf } from './connections';
import type { ExternalEvent, Provider } from './types';

export interface EventKey {
  provider: string;
  calendarId: string;
  eventId: string;
}

const keyOf = (key: EventKey) => JSON.stringify([key.provider, key.calendarId, key.eventId]);

/** The fields a block takes from its event. */
const TAKEN = [
  'title',
  'date',
  'startMin',
  'endMin',
  'allDay',
  'description',
  'attendees',
  'link',
  'location',
  'recurringEventId',
  'originalStartTime',
  'repeat',
] as const;

function firstPiece(items: readonly ExternalEvent[]): ExternalEvent | undefined {
  return [...items].sort((a, b) => a.date.localeCompare(b.date) || a.startMin - b.startMin)[0];
}

/** The provider still shows the block where it was before a move that has not reached it. */
const atEarlierPosition = (block: BoundBlock, item: ExternalEvent) =>
  (block.remoteMoveFrom ?? []).some(
    (p) => p.date === item.date && p.startMin === item.startMin && p.endMin === item.endMin,
  );

function takeEvent(block: BoundBlock, item: ExternalEvent): BoundBlock {
  const next: BoundBlock = { ...block };
  const source = item as unknown as Record<string, unknown>;
  for (const field of TAKEN) {
    const value = source[field];
    if (value === undefined || value === null) delete (next as Record<string, unknown>)[field];
    else (next as Record<string, unknown>)[field] = value;
  }
  if (!next.allDay) delete next.allDay;
  if (next.link) delete next.conferenceRequestId;
  delete next.remoteMoveFrom;
  delete next.remoteError;
  next.remoteSync = 'synced';
  return next;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

/**
 * Updates the bound blocks from the projected items of a load and the event
 * keys a read-back found missing. Blocks with a write under way, or changed
 * after the load's fetch started, keep what they have: the write is newer.
 */
export function reconcileRemote(
  store: WorkspaceStore,
  items: readonly ExternalEvent[],
  missing: readonly EventKey[],
  fetchStart: number,
): void {
  const state = store.getState();
  const connections = connectionsOf(state.connections);
  const gone = new Set(missing.map(keyOf));
  const byEvent = new Map<string, ExternalEvent[]>();
  for (const item of items) {
    if (!item.eventId) continue;
    const key = keyOf({ provider: item.provider, calendarId: item.calendarId, eventId: item.eventId });
    byEvent.set(key, [...(byEvent.get(key) ?? []), item]);
  }

  const removed = new Set<string>();
  const retitled = new Map<string, string>();
  let changed = false;
  const blocks: Block[] = [];
  for (const block of state.blocks) {
    const next = reconcileBlock(block);
    if (next === null) {
      removed.add(block.id);
      changed = true;
      continue;
    }
    if (next !== block) {
      changed = true;
      if (next.title !== block.title) retitled.set(block.id, next.title);
    }
    blocks.push(next);
  }
  if (!changed) return;

  const tasks = state.tasks.map((task) => relinkTask(task, removed, retitled));
  store.setState({ blocks, tasks: tasks.some((task, i) => task !== state.tasks[i]) ? tasks : state.tasks });

  function reconcileBlock(block: Block): Block | null {
    if (!isCalendarBound(block)) return block;
    if (block.remoteSync === 'pending' || (block.remoteWrittenAt ?? 0) > fetchStart) return block;
    const connection = connections[block.calendarProvider as Provider];
    if (!connection?.enabled) return block;
    const account = blockAccount(block);
    if (account !== '' && !sameAccount(account, connection.account)) return block;
    const ofBlock = (item: ExternalEvent) =>
      item.provider === block.calendarProvider &&
      item.calendarId === block.calendarId &&
      (item.remoteAccount === undefined || account === '' || sameAccount(item.remoteAccount, account));

    let bound: BoundBlock = block;
    const key = (eventId: string) => keyOf({ provider: block.calendarProvider, calendarId: block.calendarId, eventId });
    const single = !block.recurringEventId && ['google', 'outlook'].includes(block.calendarProvider);
    if (!block.remoteEventId || (single && !byEvent.has(key(block.remoteEventId)))) {
      const found = items.find(
        (item) =>
          ofBlock(item) &&
          item.eventId &&
          (item.zarpBlockId === block.id ||
            (block.recurringEventId !== undefined &&
              item.recurringEventId === block.recurringEventId &&
              item.originalStartTime === block.originalStartTime)),
      );
      if (found?.eventId) bound = { ...block, remoteEventId: found.eventId };
    }
    if (!bound.remoteEventId) return block;

    const eventKey = key(bound.remoteEventId);
    if (gone.has(eventKey)) {
      const history = bound.remoteCalendarHistory ?? [];
      return history.some((entry) => entry.deleted !== true) ? block : null;
    }
    const piece = firstPiece((byEvent.get(eventKey) ?? []).filter(ofBlock));
    if (!piece) return bound === block ? block : bound;
    if (atEarlierPosition(bound, piece)) return bound === block ? block : bound;
    const next = takeEvent(bound, piece);
    return same(next, block) ? block : next;
  }
}

function relinkTask(task: Task, removed: ReadonlySet<string>, retitled: ReadonlyMap<string, string>): Task {
  let next = task;
  if (task.blockId !== undefined && removed.has(task.blockId)) {
    next = { ...next };
    delete next.blockId;
  }
  if (task.blockIds?.some((id) => removed.has(id)))
    next = { ...next, blockIds: task.blockIds.filter((id) => !removed.has(id)) };
  const linked = [task.blockId, ...(task.blockIds ?? [])].find((id) => id !== undefined && retitled.has(id));
  if (linked !== undefined && retitled.get(linked) !== task.title) next = { ...next, title: retitled.get(linked)! };
  return next;
}
