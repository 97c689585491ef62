// The document patch between the last written document and a new one, or null
// when only a full save keeps the stored rows right (their order included).
import { RECORD_LIST_KEYS, RECORD_MAP_KEYS, STATE_KEYS, WHOLE_VALUE_KEYS, type WorkspaceDocument } from './document';
import { isPlainObject, recordId } from './records';

export interface ListPatch {
  upsert: unknown[];
  delete: string[];
}

export interface MapPatch {
  upsert: Record<string, unknown>;
  delete: string[];
}

export type DocumentPatch = Partial<Record<(typeof RECORD_LIST_KEYS)[number], ListPatch>> &
  Partial<Record<(typeof RECORD_MAP_KEYS)[number], MapPatch>> &
  Partial<Pick<WorkspaceDocument, (typeof WHOLE_VALUE_KEYS)[number]>> & {
    state?: Record<string, unknown>;
  };

/** Below this many changed records a patch is always worth it. */
const PATCH_CHANGE_FLOOR = 16;

/**
 * The loader gives records back in the order their rows were first inserted,
 * so a list patch may only append new records: a new record before a kept one,
 * or kept records in another order, need a full save.
 */
export function listDelta(base: unknown, next: unknown): ListPatch | null {
  if (!Array.isArray(base) || !Array.isArray(next)) return null;
  const baseById = indexList(base);
  const nextById = indexList(next);
  if (!baseById || !nextById) return null;

  const upsert: unknown[] = [];
  const keptOrder: string[] = [];
  let seenNew = false;
  for (const record of next) {
    const id = recordId(record);
    if (id === undefined) continue;
    if (!baseById.has(id)) {
      seenNew = true;
      upsert.push(record);
      continue;
    }
    if (seenNew) return null;
    keptOrder.push(id);
    if (baseById.get(id) !== record) upsert.push(record);
  }
  const baseOrder = base.map(recordId).filter((id): id is string => id !== undefined && nextById.has(id));
  if (baseOrder.some((id, i) => id !== keptOrder[i])) return null;

  const removed = [...baseById.keys()].filter((id) => !nextById.has(id));
  return { upsert, delete: removed };
}

export function mapDelta(base: unknown, next: unknown): MapPatch | null {
  if (!isPlainObject(base) || !isPlainObject(next)) return null;
  const baseKeyById = indexMap(base);
  const nextKeyById = indexMap(next);
  if (!baseKeyById || !nextKeyById) return null;

  const upsert: Record<string, unknown> = {};
  for (const [id, key] of nextKeyById) {
    const baseKey = baseKeyById.get(id);
    if (baseKey !== undefined && baseKey !== key) return null;
    if (baseKey === undefined || base[baseKey] !== next[key]) upsert[key] = next[key];
  }
  const removed = [...baseKeyById.keys()].filter((id) => !nextKeyById.has(id));
  return { upsert, delete: removed };
}

/** The patch from `base` to `next`, or null when a full save must be made. */
export function documentDelta(base: WorkspaceDocument, next: WorkspaceDocument): DocumentPatch | null {
  const patch: DocumentPatch = {};
  let changes = 0;
  let records = 0;

  for (const key of RECORD_LIST_KEYS) {
    const delta = listDelta(base[key], next[key]);
    if (!delta) return null;
    records += (next[key] as unknown[]).length;
    if (delta.upsert.length + delta.delete.length === 0) continue;
    changes += delta.upsert.length + delta.delete.length;
    patch[key] = delta;
  }
  for (const key of RECORD_MAP_KEYS) {
    const delta = mapDelta(base[key], next[key]);
    if (!delta) return null;
    records += Object.keys(next[key]).length;
    const upserts = Object.keys(delta.upsert).length;
    if (upserts + delta.delete.length === 0) continue;
    changes += upserts + delta.delete.length;
    patch[key] = delta;
  }
  if (changes > Math.max(PATCH_CHANGE_FLOOR, records / 2)) return null;

  for (const key of WHOLE_VALUE_KEYS) {
    if (!Object.is(base[key], next[key])) Object.assign(patch, { [key]: next[key] });
  }
  if (STATE_KEYS.some((key) => !Object.is(base[key], next[key]))) {
    const state: Record<string, unknown> = {};
    for (const key of STATE_KEYS) state[key] = next[key];
    patch.state = state;
  }
  return patch;
}

/** Records by id; null when an id repeats. */
function indexList(list: unknown[]): Map<string, unknown> | null {
  const byId = new Map<string, unknown>();
  for (const record of list) {
    const id = recordId(record);
    if (id === undefined) continue;
    if (byId.has(id)) return null;
    byId.set(id, record);
  }
  return byId;
}

/** Map keys by record id; null when two entries share an id. */
function indexMap(map: Record<string, unknown>): Map<string, string> | null {
  const keyById = new Map<string, string>();
  for (const [key, record] of Object.entries(map)) {
    const id = recordId(record);
    if (id === undefined) continue;
    if (keyById.has(id)) return null;
    keyById.set(id, key);
  }
  return keyById;
}
