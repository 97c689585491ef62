// Small queue states for the cloud tests.
import { entityKey, type EntityRecord, type RemoteEntity } from '../entities';
import type { QueueState } from '../queueState';

export const OWNER = `account:${'a'.repeat(64)}`;
export const DEVICE = '11111111-2222-4333-8444-555555555555';

export function emptyQueue(extra: Partial<QueueState> = {}): QueueState {
  return {
    version: 1,
    owner: OWNER,
    deviceId: DEVICE,
    cursor: '0',
    desired: {},
    remote: {},
    dirty: {},
    conflicts: [],
    ...extra,
  };
}

export const record = (entityType: string, entityId: string, data: Record<string, unknown>): EntityRecord => ({
  entityType,
  entityId,
  data,
});

export const remoteCopy = (
  entityType: string,
  entityId: string,
  revision: string,
  data: Record<string, unknown> | null,
): RemoteEntity => ({
  entityType,
  entityId,
  revision,
  deleted: data === null,
  data: data ?? {},
});

/** A local change waiting to be pushed, due at once. */
export function withPending(
  state: QueueState,
  kind: string,
  id: string,
  data: Record<string, unknown> | null,
  baseRevision = '0',
): QueueState {
  const key = entityKey(kind, id);
  const next = structuredClone(state);
  const rec = data ? record(kind, id, data) : null;
  next.dirty[key] = { baseRevision, record: rec, changedAt: 0, pendingSince: 0 };
  if (rec) next.desired[key] = rec;
  else delete next.desired[key];
  return next;
}
