// The change queue's state as the core stores it and the difference between
// two states that a commit writes back.
import { isPlainObject } from '../workspace/records';
import { sameValue, type EntityRecord, type RemoteEntity } from './entities';

export interface Mutation {
  entityType: string;
  entityId: string;
  action: 'put' | 'delete';
  baseRevision: string;
  data: Record<string, unknown> | null;
}

export interface PushOperation {
  protocolVersion: 1;
  deviceId: string;
  operationId: string;
  source: 'user';
  mutations: Mutation[];
}

/** The operation being pushed and how many change groups it holds. */
export interface InFlight {
  operation: PushOperation;
  groups: number;
  keys: string[];
}

export interface DirtyEntry {
  baseRevision: string;
  record: EntityRecord | null;
  changedAt?: number;
  pendingSince?: number;
  legacy?: { data: unknown; revision: string; convertedAt: string } | null;
}

export interface QuarantineEntry {
  reason: string;
  message: string;
  fingerprint: string;
}

export interface QueueConflict {
  request: PushOperation;
  reply: Record<string, unknown>;
  keys: string[];
}

export interface QueueState {
  version: 1;
  owner: string;
  deviceId: string;
  cursor: string;
  workspaceEpoch?: string;
  blockFormat?: 2;
  pushLimit?: number;
  inFlight?: InFlight | null;
  desired: Record<string, EntityRecord>;
  remote: Record<string, RemoteEntity>;
  dirty: Record<string, DirtyEntry>;
  quarantine?: Record<string, QuarantineEntry>;
  restored?: Record<string, number>;
  conflicts: QueueConflict[];
}

export const ENTITY_MAPS = ['desired', 'remote', 'dirty', 'quarantine', 'restored'] as const;
export type EntityMap = (typeof ENTITY_MAPS)[number];

export interface QueueRow {
  key: string;
  entry: Partial<Record<EntityMap, unknown>> | null;
}

export interface CommitDiff {
  header?: Record<string, unknown>;
  rows?: QueueRow[];
  conflicts?: QueueConflict[];
}

export const QUEUE_MISSING = 'Cloud queue missing for account';

export function headerOf(state: QueueState): Record<string, unknown> {
  const header: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(state)) {
    if (key === 'conflicts' || (ENTITY_MAPS as readonly string[]).includes(key) || value === undefined) continue;
    header[key] = value;
  }
  return header;
}

function mapOf(state: QueueState, name: EntityMap): Record<string, unknown> {
  const map = (state as unknown as Record<string, unknown>)[name];
  return isPlainObject(map) ? map : {};
}

/** What a commit must write to turn `before` into `after`. */
export function queueDiff(before: QueueState, after: QueueState): CommitDiff {
  const keys = new Set<string>();
  for (const name of ENTITY_MAPS) {
    const a = mapOf(before, name);
    const b = mapOf(after, name);
    for (const key of new Set([...Object.keys(a), ...Object.keys(b)])) {
      if (!(key in a) || !(key in b) || !sameValue(a[key], b[key])) keys.add(key);
    }
  }
  const diff: CommitDiff = {};
  const rows: QueueRow[] = [...keys].sort().map((key) => {
    const entry: Partial<Record<EntityMap, unknown>> = {};
    for (const name of ENTITY_MAPS) {
      const map = mapOf(after, name);
      if (key in map) entry[name] = map[key];
    }
    return { key, entry: Object.keys(entry).length > 0 ? entry : null };
  });
  if (rows.length > 0) diff.rows = rows;
  const header = headerOf(after);
  if (!sameValue(headerOf(before), header)) diff.header = header;
  if (!sameValue(before.conflicts ?? [], after.conflicts ?? [])) diff.conflicts = after.conflicts ?? [];
  return diff;
}

/** Applies the rows of a document write to a cached state. */
export function applyQueueRows(state: QueueState, rows: readonly QueueRow[]): QueueState {
  const next = structuredClone(state) as unknown as Record<string, Record<string, unknown> | undefined>;
  for (const row of rows) {
    for (const name of ENTITY_MAPS) {
      const value = row.entry?.[name];
      const map = next[name] ?? {};
      if (value === undefined || value === null) delete map[row.key];
      else map[row.key] = value;
      next[name] = map;
    }
  }
  for (const name of ['quarantine', 'restored'] as const) {
    if (next[name] && Object.keys(next[name]).length === 0) delete next[name];
  }
  return next as unknown as QueueState;
}

export const cloneState = (state: QueueState): QueueState => structuredClone(state);
