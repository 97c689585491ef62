// Three-way merge of workspace values (base, local, remote) and the merge of
// two records of one entity after a revision conflict. What cannot be merged
// either goes to the side the caller names or fails with the path at which
// the two sides disagree.
import { mergeBlocks } from '../notes/blockCrdt';
import type { NoteBlock } from '../notes/blocks';
import { isPlainObject } from '../workspace/records';
import { MAX_RECORD_BYTES, entityKey, sameValue, sizeOf } from './entities';

export const LOCAL_CONFLICT = 'CLOUD_LOCAL_CONFLICT';
export type Side = 'local' | 'remote';

export class CloudLocalConflict extends Error {
  readonly code = LOCAL_CONFLICT;
  constructor(readonly path: string) {
    super(`${LOCAL_CONFLICT}: ${path}`);
    this.name = 'CloudLocalConflict';
  }
}

type Json = Record<string, unknown>;
const same = (a: unknown, b: unknown) => (a === undefined || b === undefined ? a === b : sameValue(a, b));
const isObject = (value: unknown): value is Json => isPlainObject(value);

const DAILY_UPDATED_AT = /^workspace\.dailyDocuments\.[^.[\]]+\.updatedAt$/;
const DAILY_DOCUMENT = /^workspace\.dailyDocuments\.[^.[\]]+$/;

function laterDate(local: string, remote: string): string {
  const a = Date.parse(local);
  const b = Date.parse(remote);
  if (Number.isFinite(a) && Number.isFinite(b)) return b > a ? remote : local;
  return remote > local ? remote : local;
}

function idsOf(value: unknown): string[] | null {
  if (!Array.isArray(value)) return null;
  const ids: string[] = [];
  for (const item of value) {
    if (!isObject(item) || typeof item.id !== 'string') return null;
    ids.push(item.id);
  }
  return new Set(ids).size === ids.length ? ids : null;
}

/** The merged value; undefined means the value is gone. */
export function mergeValues(base: unknown, local: unknown, remote: unknown, path = 'workspace', side?: Side): unknown {
  if (DAILY_DOCUMENT.test(path) && isObject(base) && isObject(local) && isObject(remote)) {
    return mergeDailyDocument(base, local, remote, path, side);
  }
  if (same(local, base)) return remote;
  if (same(remote, base) || same(local, remote)) return local;
  if (DAILY_UPDATED_AT.test(path) && typeof local === 'string' && typeof remote === 'string') {
    return laterDate(local, remote);
  }
  if (isObject(base) && isObject(local) && isObject(remote)) return mergeObjects(base, local, remote, path, side);
  const baseIds = idsOf(base);
  const localIds = idsOf(local);
  const remoteIds = idsOf(remote);
  if (baseIds && localIds && remoteIds) {
    return mergeLists(base as Json[], local as Json[], remote as Json[], { baseIds, localIds, remoteIds }, path, side);
  }
  if (side) return side === 'local' ? local : remote;
  throw new CloudLocalConflict(path);
}

/** Daily documents are merged without their derived body and links; local's stay with the result. */
function mergeDailyDocument(base: Json, local: Json, remote: Json, path: string, side?: Side): unknown {
  const strip = (doc: Json) => {
    const rest = { ...doc };
    delete rest.body;
    delete rest.links;
    return rest;
  };
  const merged = mergeValues(strip(base), strip(local), strip(remote), `${path}.`, side);
  if (!isObject(merged)) return merged;
  return {
    ...merged,
    ...('body' in local ? { body: local.body } : {}),
    ...('links' in local ? { links: local.links } : {}),
  };
}

function mergeObjects(base: Json, local: Json, remote: Json, path: string, side?: Side): Json {
  const out: Json = {};
  const keys = new Set([...Object.keys(base), ...Object.keys(local), ...Object.keys(remote)]);
  for (const key of keys) {
    const value = mergeValues(
      base[key],
      local[key],
      remote[key],
      path.endsWith('.') ? path + key : `${path}.${key}`,
      side,
    );
    if (value !== undefined) out[key] = value;
  }
  return out;
}

function commonOrder(list: string[], inBase: Set<string>, inLocal: Set<string>, inRemote: Set<string>): string[] {
  return list.filter((id) => inBase.has(id) && inLocal.has(id) && inRemote.has(id));
}

const sameList = (a: string[], b: string[]) => a.length === b.length && a.every((id, i) => id === b[i]);

interface ListIds {
  baseIds: string[];
  localIds: string[];
  remoteIds: string[];
}

function mergeLists(base: Json[], local: Json[], remote: Json[], ids: ListIds, path: string, side?: Side): Json[] {
  const orderPath = `${path}.order`;
  const inBase = new Set(ids.baseIds);
  const inLocal = new Set(ids.localIds);
  const inRemote = new Set(ids.remoteIds);
  const baseOrder = commonOrder(ids.baseIds, inBase, inLocal, inRemote);
  const localOrder = commonOrder(ids.localIds, inBase, inLocal, inRemote);
  const remoteOrder = commonOrder(ids.remoteIds, inBase, inLocal, inRemote);
  const localMoved = !sameList(localOrder, baseOrder);
  const remoteMoved = !sameList(remoteOrder, baseOrder);
  const crossing = localMoved && remoteMoved && !sameList(localOrder, remoteOrder);
  if (crossing && !side) throw new CloudLocalConflict(orderPath);

  const startRemote = !localMoved || (crossing && side === 'remote');
  const order = [...(startRemote ? ids.remoteIds : ids.localIds)];
  const other = startRemote ? ids.localIds : ids.remoteIds;
  insertRuns(order, other, orderPath, side);

  const byId = (list: Json[]) => new Map(list.map((item) => [item.id as string, item]));
  const baseById = byId(base);
  const localById = byId(local);
  const remoteById = byId(remote);
  const merged: Json[] = [];
  for (const id of order) {
    const value = mergeValues(baseById.get(id), localById.get(id), remoteById.get(id), `${path}[${id}]`, side);
    if (value !== undefined) merged.push(value as Json);
  }
  if (!path.endsWith('.document.blocks')) return merged;
  return checkBlockParents(merged, { base, local, remote }, orderPath, side);
}

/** Puts the ids of `other` that `order` lacks into it, each run of consecutive ones together. */
function insertRuns(order: string[], other: string[], orderPath: string, side?: Side): void {
  const present = new Set(order);
  let index = 0;
  while (index < other.length) {
    if (present.has(other[index])) {
      index += 1;
      continue;
    }
    const start = index;
    while (index < other.length && !present.has(other[index])) index += 1;
    const run = other.slice(start, index);
    const previous = start > 0 ? other[start - 1] : undefined;
    const next = index < other.length ? other[index] : undefined;
    let at: number;
    if (previous === undefined) at = 0;
    else if (next === undefined) at = order.length;
    else {
      const nextAt = order.indexOf(next);
      const previousAt = order.indexOf(previous);
      if (nextAt >= 0 && previousAt >= 0 && previousAt > nextAt && !side) throw new CloudLocalConflict(orderPath);
      at = nextAt >= 0 ? nextAt : previousAt >= 0 ? previousAt + 1 : order.length;
    }
    order.splice(at, 0, ...run);
    for (const id of run) present.add(id);
  }
}

const indentOf = (block: Json | undefined) => (typeof block?.indent === 'number' ? block.indent : 0);

/** Each block's parent: the nearest block before it with a smaller indent. */
function parents(blocks: Json[]): Map<string, string | null> {
  const out = new Map<string, string | null>();
  blocks.forEach((block, index) => {
    let parent: string | null = null;
    for (let at = index - 1; at >= 0; at -= 1) {
      if (indentOf(blocks[at]) < indentOf(block)) {
        parent = blocks[at].id as string;
        break;
      }
    }
    out.set(block.id as string, parent);
  });
  return out;
}

const LEADING_BLANKS = /^[ \t]*/;
const textOf = (value: unknown) =>
  typeof value === 'string' ? value : value === undefined || value === null ? '' : JSON.stringify(value);

function checkBlockParents(
  merged: Json[],
  sides: { base: Json[]; local: Json[]; remote: Json[] },
  orderPath: string,
  side?: Side,
): Json[] {
  const mergedParents = parents(merged);
  const baseParents = parents(sides.base);
  const localParents = parents(sides.local);
  const remoteParents = parents(sides.remote);
  const consistent = merged.every((block) => {
    const id = block.id as string;
    try {
      const expected = mergeValues(baseParents.get(id), localParents.get(id), remoteParents.get(id), orderPath);
      return (expected ?? null) === mergedParents.get(id);
    } catch {
      return false;
    }
  });
  if (consistent) return merged;
  if (!side) throw new CloudLocalConflict(orderPath);
  const winner = side === 'local' ? sides.local : sides.remote;
  const mergedById = new Map(merged.map((block) => [block.id as string, block]));
  return winner.flatMap((own) => {
    const block = mergedById.get(own.id as string);
    if (!block) return [];
    const result: Json = { ...block };
    delete result.indent;
    if (own.indent !== undefined) result.indent = own.indent;
    if (typeof own.prefix === 'string' || typeof block.prefix === 'string') {
      const ownBlanks = textOf(own.prefix).match(LEADING_BLANKS)?.[0] ?? '';
      result.prefix = ownBlanks + textOf(block.prefix).replace(LEADING_BLANKS, '');
    }
    return [result];
  });
}

function readTime(value: unknown): number | null {
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string') {
    const time = Date.parse(value);
    return Number.isFinite(time) ? time : null;
  }
  return null;
}

const PAGE_OR_THREAD = new Set(['note', 'daily_note', 'thread']);

const carriesLinks = (block: Json) => Array.isArray(block.links) && block.links.length > 0;

function withoutText(data: Json): Json {
  const block = { ...(data.block as Json) };
  delete block.text;
  delete block.bodyCrdt;
  return { ...data, block };
}

/** Two versions of one block whose only difference is their text merge through their text records. */
function mergeBlockRecords(kind: string, local: Json, remote: Json): Json | null {
  const a = local.block;
  const b = remote.block;
  if (!isObject(a) || !isObject(b) || carriesLinks(a) || carriesLinks(b)) return null;
  if (!sameValue(withoutText(local), withoutText(remote))) return null;
  const page =
    kind === 'note_block' ? entityKey('note', String(local.noteId)) : entityKey('daily_note', String(local.date));
  const merged = mergeBlocks(a as unknown as NoteBlock, b as unknown as NoteBlock, page);
  if (!merged) return null;
  const result = { ...local, block: merged as unknown as Json };
  return sizeOf(result) > MAX_RECORD_BYTES ? null : result;
}

/**
 * Two records of one entity after a revision conflict: blocks that differ
 * only in their text merge it; pages and threads that differ only in
 * `updatedAt` resolve to the later one, the backend's copy winning a tie.
 * Anything else cannot be merged without the user.
 */
export function mergeRecords(kind: string, local: Json, remote: Json): Json | null {
  if (kind === 'note_block' || kind === 'daily_block') return mergeBlockRecords(kind, local, remote);
  if (!PAGE_OR_THREAD.has(kind)) return null;
  const { updatedAt: localAt, ...localRest } = local;
  const { updatedAt: remoteAt, ...remoteRest } = remote;
  if (!sameValue(localRest, remoteRest)) return null;
  const a = readTime(localAt);
  const b = readTime(remoteAt);
  if (a !== null && b !== null && a !== b) return a > b ? local : remote;
  return textOf(localAt) > textOf(remoteAt) ? local : remote;
}
