// Preparing the next push: drop what is no longer needed, quarantine what can
// never be sent, group changes that must travel together and take as many
// due groups as one operation may hold.
import { canonicalJson } from '../workspace/canonicalJson';
import {
  MAX_RECORD_BYTES,
  RECORD_TOO_LARGE,
  entityKey,
  fnv1a,
  pageOfEntity,
  parseEntityKey,
  sameValue,
  sizeOf,
  BLOCK_KINDS,
  compareRevisions,
  type EntityRecord,
  type RemoteEntity,
} from './entities';
import { mergeRecords } from './merge';
import { cloneState, type DirtyEntry, type Mutation, type QueueState } from './queueState';

export const MAX_MUTATIONS = 100;
export const MAX_OPERATION_BYTES = 2_097_152;
export const MAX_IMAGE_BYTES = 4_177_920;
export const SETTLE_MS = 4_000;
export const PENDING_LIMIT_MS = 30_000;
export const RESTORED_KEEP_MS = 86_400_000;
export const GROUP_TOO_LARGE = 'A related group exceeds the cloud operation limit';
export const RESTORED_MESSAGE = "Kept the server's copy instead of a local delete";
const TOP_REVISION = '9223372036854775807';

export interface PushOptions {
  now: number;
  operationId: string;
  /** Kinds the caller holds back this time. */
  heldKinds?: ReadonlySet<string>;
}

export interface PreparedPush {
  state: QueueState;
  /** When a waiting group becomes due; absent when none waits. */
  dueAt?: number;
}

type Json = Record<string, unknown>;

export function fingerprint(action: 'put' | 'delete', data: unknown): string {
  const text = canonicalJson({ action, data: action === 'delete' ? null : (data ?? null) });
  return `${text.length}:${fnv1a(text).toString(16)}`;
}

function changeOf(entry: DirtyEntry): { action: 'put' | 'delete'; data: Json | null } {
  return entry.record ? { action: 'put', data: entry.record.data } : { action: 'delete', data: null };
}

export function quarantine(state: QueueState, key: string, reason: string, message: string): void {
  const entry = state.dirty[key];
  if (!entry) return;
  const change = changeOf(entry);
  state.quarantine = {
    ...state.quarantine,
    [key]: { reason, message: message.slice(0, 200), fingerprint: fingerprint(change.action, change.data) },
  };
}

/** The keys of the records this data refers to, by the relations the backend checks. */
export function relatedKeys(kind: string, data: Json | null | undefined): { key: string; kind: string }[] {
  if (!data) return [];
  const out: { key: string; kind: string }[] = [];
  const add = (target: string, id: unknown) => {
    if (typeof id === 'string' && id !== '') out.push({ key: JSON.stringify([target, id]), kind: target });
  };
  if (kind === 'task' || kind === 'time_block') add('project', data.projectId);
  if (kind === 'project') add('project', data.parentId);
  if (kind === 'task') add('task', data.parentId);
  if (kind === 'time_block') add('task', data.taskId);
  if (kind === 'task' && Array.isArray(data.blockIds)) for (const id of data.blockIds) add('time_block', id);
  return out;
}

function desiredData(state: QueueState, key: string): Json | null {
  const dirty = state.dirty[key];
  if (dirty) return dirty.record?.data ?? null;
  return state.desired[key]?.data ?? null;
}

function exists(state: QueueState, key: string): boolean {
  if (key in state.dirty) return state.dirty[key].record !== null;
  return key in state.desired;
}

function loops(state: QueueState, key: string, kind: string): boolean {
  if (kind !== 'project' && kind !== 'task') return false;
  const seen = new Set<string>([key]);
  let at = key;
  for (;;) {
    const parent = desiredData(state, at)?.parentId;
    if (typeof parent !== 'string' || parent === '') return false;
    at = JSON.stringify([kind, parent]);
    if (seen.has(at)) return true;
    seen.add(at);
  }
}

function remoteEquals(remote: RemoteEntity | undefined, record: EntityRecord | null): boolean {
  if (!remote || remote.deleted) return record === null;
  return record !== null && sameValue(remote.data, record.data);
}

/**
 * A revision conflict on a thread or block whose backend copy is newer needs
 * no user when the two records merge: the merge becomes the pending change
 * on top of the backend's revision (or the change goes when they agree).
 */
function resolveRevisionConflicts(state: QueueState): void {
  for (const conflict of state.conflicts) {
    if (conflict.reply.code !== 'REVISION_CONFLICT') continue;
    conflict.keys = conflict.keys.filter((key) => {
      const kind = parseEntityKey(key)?.kind ?? '';
      const dirty = state.dirty[key];
      const remote = state.remote[key];
      if (kind !== 'thread' && !BLOCK_KINDS.has(kind)) return true;
      if (!dirty?.record || !remote || remote.deleted) return true;
      if (compareRevisions(remote.revision, dirty.baseRevision) <= 0) return true;
      const merged = mergeRecords(kind, dirty.record.data, remote.data);
      if (!merged) return true;
      const record = { ...dirty.record, data: merged };
      if (sameValue(merged, remote.data)) delete state.dirty[key];
      else state.dirty[key] = { ...dirty, baseRevision: remote.revision, record };
      state.desired[key] = record;
      return false;
    });
  }
  state.conflicts = state.conflicts.filter((conflict) => conflict.keys.length > 0);
}

/** Clears what no longer needs sending and quarantines what can never be sent. */
function tidy(state: QueueState, now: number): void {
  resolveRevisionConflicts(state);
  state.conflicts = state.conflicts.filter((conflict) => conflict.keys.some((key) => key in state.dirty));
  const conflictKeys = new Set(state.conflicts.flatMap((conflict) => conflict.keys));
  for (const [key, at] of Object.entries(state.restored ?? {})) {
    if (now - at > RESTORED_KEEP_MS) delete state.restored![key];
  }
  for (const [key, entry] of Object.entries(state.quarantine ?? {})) {
    const dirty = state.dirty[key];
    const change = dirty ? changeOf(dirty) : null;
    if (!change || fingerprint(change.action, change.data) !== entry.fingerprint) delete state.quarantine![key];
  }
  for (const [key, entry] of Object.entries(state.dirty)) {
    if (conflictKeys.has(key)) continue;
    if (remoteEquals(state.remote[key], entry.record)) delete state.dirty[key];
  }
  for (const [key, entry] of Object.entries(state.dirty)) {
    if (state.quarantine?.[key]) continue;
    const kind = parseEntityKey(key)?.kind ?? '';
    if (entry.record && sizeOf(entry.record.data) > MAX_RECORD_BYTES) {
      quarantine(state, key, 'too_large', RECORD_TOO_LARGE);
      continue;
    }
    if (entry.record) {
      const missing = relatedKeys(kind, entry.record.data).find((related) => !exists(state, related.key));
      if (missing) quarantine(state, key, 'invalid_links', `Missing related record for ${kind}`);
      else if (loops(state, key, kind)) quarantine(state, key, 'invalid_links', 'Parent hierarchy contains a cycle');
      continue;
    }
    for (const other of Object.keys(state.desired)) {
      const otherKind = parseEntityKey(other)?.kind ?? '';
      if (!exists(state, other)) continue;
      if (relatedKeys(otherKind, desiredData(state, other)).some((related) => related.key === key)) {
        quarantine(state, key, 'invalid_links', `Still referenced by ${otherKind}`);
        break;
      }
    }
  }
  if (state.quarantine && Object.keys(state.quarantine).length === 0) delete state.quarantine;
  if (state.restored && Object.keys(state.restored).length === 0) delete state.restored;
}

/** Strongly connected sets of the dependency graph (Tarjan), each sorted by key. */
function stronglyConnected(nodes: string[], edges: Map<string, Set<string>>): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const groups: string[][] = [];
  let counter = 0;
  const visit = (node: string) => {
    index.set(node, counter);
    low.set(node, counter);
    counter += 1;
    stack.push(node);
    onStack.add(node);
    for (const next of edges.get(node) ?? []) {
      if (!index.has(next)) {
        visit(next);
        low.set(node, Math.min(low.get(node)!, low.get(next)!));
      } else if (onStack.has(next)) low.set(node, Math.min(low.get(node)!, index.get(next)!));
    }
    if (low.get(node) === index.get(node)) {
      const group: string[] = [];
      let member: string;
      do {
        member = stack.pop()!;
        onStack.delete(member);
        group.push(member);
      } while (member !== node);
      groups.push(group.sort());
    }
  };
  for (const node of nodes) if (!index.has(node)) visit(node);
  return groups;
}

/** A pending page record in block format whose backend copy still holds its text. */
function turnsIntoBlocks(state: QueueState, pageKey: string): boolean {
  const record = state.dirty[pageKey]?.record;
  const remote = state.remote[pageKey];
  return record?.data.blockFormat === 2 && remote !== undefined && !remote.deleted && remote.data.blockFormat !== 2;
}

function dependencies(state: QueueState, keys: string[]): Map<string, Set<string>> {
  const pending = new Set(keys);
  const edges = new Map<string, Set<string>>();
  const link = (from: string, to: string) => {
    if (from !== to && pending.has(to)) edges.set(from, (edges.get(from) ?? new Set()).add(to));
  };
  for (const key of keys) {
    const parsed = parseEntityKey(key);
    const kind = parsed?.kind ?? '';
    const entry = state.dirty[key];
    for (const related of relatedKeys(kind, entry.record?.data)) link(key, related.key);
    // A block goes with or after its page, except when the page is turning
    // into blocks: then its blocks go first, so no device sees the page
    // without its text and without the blocks that hold it.
    const page = BLOCK_KINDS.has(kind) && parsed ? pageOfEntity(kind, parsed.id) : null;
    if (page) {
      const pageKey = entityKey(page.kind, page.id);
      if (turnsIntoBlocks(state, pageKey)) link(pageKey, key);
      else link(key, pageKey);
    }
    if (!entry.record) {
      for (const other of keys) {
        const remote = state.remote[other];
        const otherKind = parseEntityKey(other)?.kind ?? '';
        if (remote && relatedKeys(otherKind, remote.data).some((related) => related.key === key)) link(key, other);
      }
    }
  }
  return edges;
}

function mutationOf(state: QueueState, key: string): Mutation {
  const parsed = parseEntityKey(key)!;
  const entry = state.dirty[key];
  return {
    entityType: parsed.kind,
    entityId: parsed.id,
    action: entry.record ? 'put' : 'delete',
    baseRevision: entry.baseRevision,
    data: entry.record?.data ?? null,
  };
}

function imageSize(state: QueueState, mutation: Mutation): number {
  const before = state.remote[JSON.stringify([mutation.entityType, mutation.entityId])] ?? null;
  const after = {
    entityType: mutation.entityType,
    entityId: mutation.entityId,
    revision: TOP_REVISION,
    deleted: mutation.action === 'delete',
    data: mutation.data,
  };
  return sizeOf({ before, after });
}

/** The next operation to push, put in flight; nothing when none is due or one is already in flight. */
export function preparePush(input: QueueState, options: PushOptions): PreparedPush {
  if (input.inFlight) return { state: input };
  const state = cloneState(input);
  tidy(state, options.now);
  const keys = Object.keys(state.dirty).sort();
  const edges = dependencies(state, keys);
  const groups = stronglyConnected(keys, edges);
  const groupOf = new Map<string, number>();
  groups.forEach((group, at) => group.forEach((key) => groupOf.set(key, at)));
  const dependsOn = groups.map((group) => {
    const out = new Set<number>();
    for (const key of group)
      for (const to of edges.get(key) ?? []) if (groupOf.get(to) !== groupOf.get(key)) out.add(groupOf.get(to)!);
    return out;
  });
  const conflictKeys = new Set(state.conflicts.flatMap((conflict) => conflict.keys));
  const blocked = new Set<number>();
  const isBlockedByItself = (group: string[]) =>
    group.some(
      (key) =>
        conflictKeys.has(key) ||
        Boolean(state.quarantine?.[key]) ||
        Boolean(options.heldKinds?.has(parseEntityKey(key)?.kind ?? '')),
    );
  // Tarjan emits a group after the groups it depends on, so one pass settles blocking.
  groups.forEach((group, at) => {
    if (isBlockedByItself(group) || [...dependsOn[at]].some((dep) => blocked.has(dep))) blocked.add(at);
  });

  let dueAt: number | undefined;
  const dueTime = (group: string[]): number => {
    let latestChange = -Infinity;
    let earliestPending = Infinity;
    for (const key of group) {
      const entry = state.dirty[key];
      if (entry.changedAt === undefined || entry.changedAt > options.now || entry.pendingSince === undefined) {
        return options.now;
      }
      latestChange = Math.max(latestChange, entry.changedAt);
      earliestPending = Math.min(earliestPending, entry.pendingSince);
    }
    return Math.min(latestChange + SETTLE_MS, earliestPending + PENDING_LIMIT_MS);
  };

  const taken = new Set<number>();
  const mutations: Mutation[] = [];
  const takenKeys: string[] = [];
  let bytes = 0;
  let images = 0;
  const limit = state.pushLimit ?? Infinity;
  const order = groups.map((group, at) => ({ group, at })).sort((a, b) => (a.group[0] < b.group[0] ? -1 : 1));
  while (taken.size < limit) {
    const candidate = order.find(({ group, at }) => {
      if (taken.has(at) || blocked.has(at) || ![...dependsOn[at]].every((dep) => taken.has(dep))) return false;
      const due = dueTime(group);
      if (due > options.now) {
        dueAt = dueAt === undefined ? due : Math.min(dueAt, due);
        return false;
      }
      return true;
    });
    if (!candidate) break;
    const adding = candidate.group.map((key) => mutationOf(state, key));
    const addBytes = adding.reduce((sum, mutation) => sum + sizeOf(mutation), 0);
    const addImages = adding.reduce((sum, mutation) => sum + imageSize(state, mutation), 0);
    const fits =
      mutations.length + adding.length <= MAX_MUTATIONS &&
      bytes + addBytes <= MAX_OPERATION_BYTES &&
      images + addImages <= MAX_IMAGE_BYTES;
    if (!fits) {
      if (taken.size > 0) break;
      for (const key of candidate.group) quarantine(state, key, 'group_too_large', GROUP_TOO_LARGE);
      blocked.add(candidate.at);
      continue;
    }
    taken.add(candidate.at);
    mutations.push(...adding);
    takenKeys.push(...candidate.group);
    bytes += addBytes;
    images += addImages;
  }
  if (mutations.length > 0) {
    state.inFlight = {
      operation: {
        protocolVersion: 1,
        deviceId: state.deviceId,
        operationId: options.operationId,
        source: 'user',
        mutations,
      },
      groups: taken.size,
      keys: takenKeys,
    };
  }
  return dueAt === undefined ? { state } : { state, dueAt };
}

/**
 * The backend refused the operation in flight: one group is quarantined as
 * rejected with the reason, several are withdrawn and retried in smaller
 * operations.
 */
export function refuseOperation(input: QueueState, reason: string): QueueState {
  const state = cloneState(input);
  const inFlight = state.inFlight;
  if (!inFlight) return state;
  if (inFlight.groups > 1) state.pushLimit = Math.max(1, Math.floor(inFlight.groups / 2));
  else for (const key of inFlight.keys) quarantine(state, key, 'rejected', reason);
  state.inFlight = null;
  return state;
}
