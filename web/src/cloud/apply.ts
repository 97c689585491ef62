// What the backend sends back, applied to the queue: batches of changes
// (pulled pages and receipts of our own pushes), push replies with their
// conflicts, and whole snapshots merged in or rebuilt from. Anything that
// does not add up is an invalid reply and ends the run.
import { isPlainObject } from '../workspace/records';
import {
  BLOCK_KINDS,
  CloudReplyError,
  PAGE_KINDS,
  compareRevisions,
  entityKey,
  pageOfEntity,
  parseEntityKey,
  parseRevision,
  requireKnownKind,
  sameValue,
  type EntityRecord,
  type RemoteEntity,
} from './entities';
import { mergeRecords } from './merge';
import { quarantine } from './push';
import { cloneState, type Mutation, type QueueState } from './queueState';

export interface RemoteChange {
  before?: RemoteEntity | null;
  after: RemoteEntity;
}

export interface Batch {
  revision: string;
  operationId?: string;
  deviceId?: string;
  source?: string;
  changes: RemoteChange[];
}

export interface PullPage {
  protocolVersion: number;
  nextCursor: string;
  head: string;
  hasMore: boolean;
  batches: Batch[];
  blockFormat?: number;
}

export interface ConflictEntry {
  entityType: string;
  entityId: string;
  expectedRevision: string;
  current?: RemoteEntity | null;
}

export interface PushReply {
  status: 'applied' | 'conflict';
  operationId?: string;
  batch?: Batch;
  historyCompacted?: boolean;
  conflicts?: ConflictEntry[];
  code?: string;
  message?: string;
}

export interface Snapshot {
  revision: string;
  entities: RemoteEntity[];
  workspaceEpoch?: string;
}

const fail = (message: string): never => {
  throw new CloudReplyError(message);
};

const recordOf = (copy: RemoteEntity | undefined | null): EntityRecord | null =>
  copy && !copy.deleted && isPlainObject(copy.data)
    ? { entityType: copy.entityType, entityId: copy.entityId, data: copy.data }
    : null;

const sameRecord = (a: EntityRecord | null | undefined, b: EntityRecord | null | undefined) =>
  (a ?? null) === null || (b ?? null) === null ? (a ?? null) === (b ?? null) : sameValue(a!.data, b!.data);

const keyOf = (entity: { entityType: string; entityId: string }) => entityKey(entity.entityType, entity.entityId);

function setDesired(state: QueueState, key: string, record: EntityRecord | null): void {
  if (record) state.desired[key] = record;
  else delete state.desired[key];
}

function inFlightKeys(state: QueueState): Set<string> {
  return new Set(state.inFlight?.operation.mutations.map(keyOf) ?? []);
}

function doublePushLimit(state: QueueState): void {
  if (state.pushLimit === undefined) return;
  const next = state.pushLimit * 2;
  if (next > 100) delete state.pushLimit;
  else state.pushLimit = next;
}

function dropSettledConflicts(state: QueueState): void {
  state.conflicts = state.conflicts.filter((conflict) => conflict.keys.some((key) => key in state.dirty));
}

/** A pending change meeting the backend's newer copy: cleared, merged or left to conflict. */
function reconcile(state: QueueState, key: string, copy: EntityRecord | null, revision: string): void {
  const dirty = state.dirty[key];
  if (sameRecord(dirty.record, copy)) {
    delete state.dirty[key];
    return;
  }
  if (inFlightKeys(state).has(key) || !dirty.record || !copy) return;
  const merged = mergeRecords(copy.entityType, dirty.record.data, copy.data);
  if (!merged) return;
  if (sameValue(merged, copy.data)) {
    delete state.dirty[key];
    setDesired(state, key, copy);
    return;
  }
  const record = { ...copy, data: merged };
  state.dirty[key] = { ...dirty, baseRevision: revision, record };
  setDesired(state, key, record);
}

function checkReceipt(state: QueueState, batch: Batch): void {
  const operation = state.inFlight!.operation;
  if (
    batch.operationId !== operation.operationId ||
    batch.deviceId !== operation.deviceId ||
    batch.changes.length !== operation.mutations.length
  ) {
    fail('Cloud operation receipt mismatch');
  }
  const byKey = new Map(batch.changes.map((change) => [keyOf(change.after), change.after]));
  for (const mutation of operation.mutations) {
    const after = byKey.get(keyOf(mutation));
    const deleted = mutation.action === 'delete';
    if (!after || after.deleted !== deleted || (!deleted && !sameValue(after.data, mutation.data))) {
      fail('Cloud operation content mismatch');
    }
  }
}

function applyBatchInPlace(state: QueueState, batch: Batch, own: boolean): void {
  parseRevision(batch.revision);
  if (!Array.isArray(batch.changes)) fail('Cloud batch version mismatch');
  const seen = new Set<string>();
  for (const change of batch.changes) {
    requireKnownKind(change.after?.entityType);
    if (change.after.revision !== batch.revision) fail('Cloud batch version mismatch');
    const key = keyOf(change.after);
    if (seen.has(key)) fail('Duplicate cloud batch entity');
    seen.add(key);
    if (batch.source === 'migration' && change.before && keyOf(change.before) !== key) {
      fail('Cloud migration identity mismatch');
    }
  }
  if (own) checkReceipt(state, batch);
  const pages = state.blockFormat === 2 ? pagesOfBatch(state, batch, own) : null;
  for (const change of batch.changes) {
    const key = keyOf(change.after);
    const stored = state.remote[key];
    const order = stored ? compareRevisions(change.after.revision, stored.revision) : 1;
    if (order === 0 && !sameValue(stored, change.after)) fail('Cloud version was reused with different content');
    if (order < 0) continue;
    state.remote[key] = change.after;
    const copy = recordOf(change.after);
    const dirty = state.dirty[key];
    if (dirty && batch.source === 'migration' && change.before && dirty.baseRevision === change.before.revision) {
      dirty.legacy = {
        data: change.before.data ?? null,
        revision: change.before.revision,
        convertedAt: batch.revision,
      };
    }
    if (dirty && own) {
      if (sameRecord(dirty.record, copy)) delete state.dirty[key];
      else dirty.baseRevision = batch.revision;
    } else if (dirty) {
      reconcile(state, key, copy, batch.revision);
    } else if (pages && !copy && keepsDeletedPagePart(state, pages, change.after, batch.revision)) {
      // kept pending: the page still has changes of this device
    } else {
      setDesired(state, key, copy);
    }
  }
  if (own) {
    state.inFlight = null;
    doublePushLimit(state);
  }
}

interface BatchPages {
  /** Pages this batch deletes (not counted for our own receipt). */
  deleted: Set<string>;
  /** Pages of which the page or a block has a pending change. */
  pending: Set<string>;
  /** Each page's remote revision before the batch. */
  before: Map<string, string>;
}

const pageKeyOf = (kind: string, id: string) => {
  const page = pageOfEntity(kind, id);
  return page ? entityKey(page.kind, page.id) : null;
};

function pendingPages(state: QueueState, differs: (key: string) => boolean = () => true): Set<string> {
  const out = new Set<string>();
  for (const key of Object.keys(state.dirty)) {
    const parsed = parseEntityKey(key);
    const page = parsed && pageKeyOf(parsed.kind, parsed.id);
    if (page && differs(key)) out.add(page);
  }
  return out;
}

function pagesOfBatch(state: QueueState, batch: Batch, own: boolean): BatchPages {
  const deleted = new Set<string>();
  const before = new Map<string, string>();
  for (const change of batch.changes) {
    if (!PAGE_KINDS.has(change.after.entityType)) continue;
    const key = keyOf(change.after);
    if (change.after.deleted && !own) deleted.add(key);
    const stored = state.remote[key];
    if (stored) before.set(key, stored.revision);
  }
  return { deleted, pending: pendingPages(state), before };
}

/**
 * In block format a page deleted elsewhere while this device still changes
 * it (the page or one of its blocks) is not taken apart block by block: the
 * parts still wanted here become pending again, so the page comes back whole
 * rather than as the one block that was being edited.
 */
function keepsDeletedPagePart(state: QueueState, pages: BatchPages, after: RemoteEntity, revision: string): boolean {
  const key = keyOf(after);
  const desired = state.desired[key];
  const page = pageKeyOf(after.entityType, after.entityId);
  if (!desired || !page || !pages.pending.has(page)) return false;
  if (!pages.deleted.has(page) && state.remote[page]?.deleted !== true) return false;
  const isPage = page === key;
  state.dirty[key] = { baseRevision: isPage ? (pages.before.get(page) ?? '0') : revision, record: desired };
  return true;
}

/** One batch of changes; `own` when it is the receipt of the operation in flight. */
export function applyBatch(input: QueueState, batch: Batch, own = false): QueueState {
  const state = cloneState(input);
  applyBatchInPlace(state, batch, own);
  return state;
}

function receiptOf(mutations: Mutation[], batch: Batch): Batch {
  return {
    ...batch,
    changes: mutations.map((mutation) => ({
      after: {
        entityType: mutation.entityType,
        entityId: mutation.entityId,
        revision: batch.revision,
        deleted: mutation.action === 'delete',
        data: mutation.data ?? {},
      },
    })),
  };
}

const THREAD_OR_BLOCK = (kind: string) => kind === 'thread' || BLOCK_KINDS.has(kind);

export function applyPushReply(input: QueueState, reply: PushReply, now: number): QueueState {
  if (!input.inFlight) throw new CloudReplyError('No cloud operation is pending');
  const state = cloneState(input);
  const inFlight = state.inFlight!;
  const operation = inFlight.operation;
  if (reply.status === 'applied') {
    if (!reply.batch) fail('Cloud operation receipt mismatch');
    const batch = reply.historyCompacted ? receiptOf(operation.mutations, reply.batch!) : reply.batch!;
    applyBatchInPlace(state, batch, true);
    return state;
  }
  if (reply.operationId !== operation.operationId) fail('Cloud conflict receipt mismatch');
  const conflicts = Array.isArray(reply.conflicts) ? reply.conflicts : [];
  const keys = operation.mutations.map(keyOf);
  const withdraw = () => {
    state.inFlight = null;
    return state;
  };
  if (conflicts.length === 0 && reply.code !== 'BLOCK_FORMAT_CHANGED') {
    if (inFlight.groups > 1) {
      state.pushLimit = Math.max(1, Math.floor(inFlight.groups / 2));
      return withdraw();
    }
    if (keys.every((key) => !state.remote[key] || state.remote[key].deleted)) {
      for (const key of keys) quarantine(state, key, 'rejected', String(reply.message ?? reply.code ?? 'rejected'));
      return withdraw();
    }
    state.conflicts.push({ request: operation, reply: { ...reply }, keys });
    return withdraw();
  }
  const conflicting: string[] = [];
  for (const entry of conflicts) {
    const key = keyOf(entry);
    const mutation = operation.mutations.find(
      (item) => keyOf(item) === key && item.baseRevision === entry.expectedRevision,
    );
    if (!mutation) fail('Unknown conflict entity');
    if (entry.current) {
      if (keyOf(entry.current) !== key) fail('Conflict entity identity mismatch');
      const stored = state.remote[key];
      if (!stored || compareRevisions(stored.revision, entry.current.revision) <= 0) state.remote[key] = entry.current;
    } else if (reply.historyCompacted) {
      conflicting.push(key);
      continue;
    } else if (state.remote[key] && compareRevisions(state.remote[key].revision, entry.expectedRevision) <= 0) {
      delete state.remote[key];
    }
    const copy = recordOf(state.remote[key]);
    const dirty = state.dirty[key];
    const kind = parseEntityKey(key)?.kind ?? '';
    if (dirty) {
      const pushed: EntityRecord | null = mutation!.data
        ? { entityType: mutation!.entityType, entityId: mutation!.entityId, data: mutation!.data }
        : null;
      if (sameRecord(dirty.record, copy)) delete state.dirty[key];
      else if (sameRecord(copy, pushed)) dirty.baseRevision = state.remote[key]?.revision ?? '0';
      else if ((reply.code === 'REVISION_CONFLICT' || !THREAD_OR_BLOCK(kind)) && dirty.record && copy) {
        const merged = mergeRecords(kind, dirty.record.data, copy.data);
        if (!merged) conflicting.push(key);
        else if (sameValue(merged, copy.data)) delete state.dirty[key];
        else {
          const record = { ...copy, data: merged };
          state.dirty[key] = { ...dirty, baseRevision: state.remote[key].revision, record };
          setDesired(state, key, record);
        }
      } else conflicting.push(key);
    }
    if (!state.dirty[key]) {
      const desired = state.desired[key];
      if (copy) setDesired(state, key, copy);
      else if (desired) state.dirty[key] = { baseRevision: '0', record: desired, changedAt: now, pendingSince: now };
    }
  }
  if (reply.code === 'BLOCK_FORMAT_CHANGED') {
    if (state.blockFormat === 2)
      for (const entry of conflicts) quarantine(state, keyOf(entry), 'rejected', 'BLOCK_FORMAT_CHANGED');
    return withdraw();
  }
  const recorded = keys.filter((key) => conflicting.includes(key));
  if (recorded.length > 0) state.conflicts.push({ request: operation, reply: { ...reply }, keys: recorded });
  return withdraw();
}

/** One page of "/api/v1/sync/pull". */
export function applyPullPage(input: QueueState, page: PullPage): QueueState {
  const cursor = parseRevision(input.cursor);
  let next: bigint;
  let head: bigint;
  try {
    next = parseRevision(page.nextCursor);
    head = parseRevision(page.head);
  } catch {
    return fail('Invalid cloud page metadata');
  }
  if (page.protocolVersion !== 1 || next < cursor || next > head || page.hasMore !== next < head) {
    fail('Invalid cloud page metadata');
  }
  const state = cloneState(input);
  let last = cursor;
  for (const batch of Array.isArray(page.batches) ? page.batches : []) {
    const revision = parseRevision(batch.revision);
    if (revision <= cursor) continue;
    if (revision <= last || revision > next) fail('Cloud batches are out of order');
    const own = Boolean(state.inFlight && batch.operationId === state.inFlight.operation.operationId);
    applyBatchInPlace(state, batch, own);
    last = revision;
  }
  if (last !== next) fail('Cloud cursor skips unseen batches');
  state.cursor = page.nextCursor;
  dropSettledConflicts(state);
  return state;
}

function snapshotCopies(state: QueueState, snapshot: Snapshot): Map<string, RemoteEntity> {
  if (compareRevisions(snapshot.revision, state.cursor) < 0) fail('Cloud snapshot is older than the local cursor');
  const copies = new Map<string, RemoteEntity>();
  for (const entity of snapshot.entities) {
    requireKnownKind(entity.entityType);
    parseRevision(entity.revision);
    const key = keyOf(entity);
    if (copies.has(key)) fail('Duplicate cloud snapshot entity');
    copies.set(key, entity);
  }
  return copies;
}

/** Merges a full snapshot into the queue, keeping local changes that still differ. */
export function mergeSnapshot(input: QueueState, snapshot: Snapshot): QueueState {
  const copies = snapshotCopies(input, snapshot);
  const state = cloneState(input);
  state.remote = Object.fromEntries(copies);
  const flying = inFlightKeys(state);
  const keys = new Set([...Object.keys(state.dirty), ...Object.keys(state.desired), ...copies.keys()]);
  // Pages missing from the snapshot whose changes here differ from it: their other parts stay wanted.
  const kept =
    state.blockFormat === 2
      ? pendingPages(input, (key) => !sameRecord(input.dirty[key].record, recordOf(copies.get(key))))
      : new Set<string>();
  for (const key of keys) {
    const copy = recordOf(copies.get(key));
    const dirty = state.dirty[key];
    if (dirty) {
      const mutation = state.inFlight?.operation.mutations.find((item) => keyOf(item) === key);
      const mutationMatches = !mutation || sameValue(mutation.data ?? null, copy?.data ?? null);
      if (sameRecord(dirty.record, copy) && mutationMatches) delete state.dirty[key];
      else if (!flying.has(key)) reconcile(state, key, copy, copies.get(key)?.revision ?? '0');
    }
    if (state.dirty[key]) continue;
    const parsed = parseEntityKey(key);
    const page = parsed && pageKeyOf(parsed.kind, parsed.id);
    const desired = state.desired[key];
    if (!dirty && !copy && desired && page && kept.has(page) && !copies.has(page)) {
      const base = page === key ? (input.remote[page]?.revision ?? '0') : '0';
      state.dirty[key] = { baseRevision: base, record: desired };
      continue;
    }
    setDesired(state, key, copy);
  }
  state.cursor = snapshot.revision;
  dropSettledConflicts(state);
  return state;
}

/** Rebuilds the queue from a snapshot: local wishes that differ become pending again on top of it. */
export function resetFromSnapshot(input: QueueState, snapshot: Snapshot, now: number): QueueState {
  const copies = snapshotCopies({ ...input, cursor: '0' }, snapshot);
  const state = cloneState(input);
  const conflictKeys = new Set(state.conflicts.flatMap((conflict) => conflict.keys));
  const oldRemote = state.remote;
  state.inFlight = null;
  state.conflicts = [];
  state.remote = Object.fromEntries(copies);
  const keys = new Set([
    ...Object.keys(state.dirty),
    ...Object.keys(state.desired),
    ...Object.keys(oldRemote),
    ...copies.keys(),
  ]);
  for (const key of keys) {
    const fresh = copies.get(key);
    const copy = recordOf(fresh);
    const desired = state.desired[key];
    const dirty = state.dirty[key];
    const kind = parseEntityKey(key)?.kind ?? '';
    if (state.blockFormat !== 2 && BLOCK_KINDS.has(kind)) {
      delete state.dirty[key];
      setDesired(state, key, copy);
    } else if (desired && sameRecord(desired, copy)) {
      delete state.dirty[key];
    } else if (desired) {
      // Not a fresh edit: unless it already waited, it is due at once.
      state.dirty[key] = {
        baseRevision: '0',
        record: desired,
        ...(dirty?.changedAt !== undefined ? { changedAt: dirty.changedAt } : {}),
        ...(dirty?.pendingSince !== undefined ? { pendingSince: dirty.pendingSince } : {}),
      };
    } else {
      const old = oldRemote[key];
      const keepDelete =
        dirty &&
        dirty.record === null &&
        old !== undefined &&
        dirty.baseRevision === old.revision &&
        !conflictKeys.has(key) &&
        sameRecord(recordOf(old), copy);
      if (keepDelete && fresh) {
        dirty.baseRevision = fresh.revision;
      } else {
        if (dirty && dirty.record === null && copy) state.restored = { ...state.restored, [key]: now };
        delete state.dirty[key];
        setDesired(state, key, copy);
      }
    }
  }
  state.cursor = snapshot.revision;
  if (snapshot.workspaceEpoch !== undefined) state.workspaceEpoch = snapshot.workspaceEpoch;
  return state;
}
