// The local queue moved to block format, once the backend has converted its
// own copies: each page's wish becomes a page record and block records. A
// page with nothing pending simply follows the backend's converted copies;
// a page with a pending change keeps that change, now expressed against the
// backend's blocks. A change made on a copy other than the one the backend
// converted keeps its old base revision, so the push conflicts instead of
// overwriting what another device wrote meanwhile.
import { BLOCK_FORMAT, dailyPageBlocks, notePageBlocks, type PageBlocks, type PositionHint } from './blockPages';
import {
  entityKey,
  pageOfEntity,
  pairId,
  parseEntityKey,
  sameValue,
  unpair,
  type EntityRecord,
  type RemoteEntity,
} from './entities';
import { INVALID_BLOCKS_MESSAGE } from './projection';
import { quarantine } from './push';
import { cloneState, type DirtyEntry, type QueueState } from './queueState';

type Json = Record<string, unknown>;

const blockKindOf = (pageKind: string) => (pageKind === 'note' ? 'note_block' : 'daily_block');
const ownerMember = (pageKind: string, id: string): Json => (pageKind === 'note' ? { noteId: id } : { date: id });

/** A legacy page record as a page and its blocks; null when it cannot be stored so. */
export function pageBlocksOfRecord(kind: string, id: string, data: Json, hint?: PositionHint): PageBlocks | null {
  if (kind === 'note') return notePageBlocks({ ...data, id }, hint);
  const page: Json = { title: data.title, createdAt: data.createdAt };
  if (data.updatedAt !== undefined) page.updatedAt = data.updatedAt;
  return dailyPageBlocks({ date: id, lines: Array.isArray(data.lines) ? data.lines : [], page }, hint);
}

const live = (copy: RemoteEntity | undefined): RemoteEntity | undefined => (copy && !copy.deleted ? copy : undefined);
const recordOf = (copy: RemoteEntity | undefined): EntityRecord | undefined =>
  copy && !copy.deleted ? { entityType: copy.entityType, entityId: copy.entityId, data: copy.data ?? {} } : undefined;

function follow(state: QueueState, key: string): void {
  delete state.dirty[key];
  const copy = recordOf(state.remote[key]);
  if (copy) state.desired[key] = copy;
  else delete state.desired[key];
}

export function convertQueueToBlocks(input: QueueState): QueueState {
  const state = cloneState(input);
  const pages = new Map<string, { kind: string; id: string }>();
  const blocksOf = new Map<string, Set<string>>();
  for (const key of new Set([
    ...Object.keys(state.desired),
    ...Object.keys(state.remote),
    ...Object.keys(state.dirty),
  ])) {
    const parsed = parseEntityKey(key);
    const page = parsed && pageOfEntity(parsed.kind, parsed.id);
    if (!page) continue;
    const pageKey = entityKey(page.kind, page.id);
    if (pageKey !== key) blocksOf.set(pageKey, new Set([...(blocksOf.get(pageKey) ?? []), key]));
    if (!pages.has(pageKey)) pages.set(pageKey, page);
  }

  for (const [key, { kind, id }] of pages) {
    const blockKeys = [...(blocksOf.get(key) ?? [])];
    const dirty = state.dirty[key];
    if (!dirty || (dirty.record !== null && dirty.record.data.blockFormat === BLOCK_FORMAT)) {
      // Nothing of the page waits in the old form: it and its blocks follow the backend,
      // except block changes already made in the new form.
      if (!dirty) follow(state, key);
      for (const blockKey of blockKeys) if (!state.dirty[blockKey]) follow(state, blockKey);
      continue;
    }
    const remotePage = live(state.remote[key]);
    const fresh = dirty.legacy?.revision === dirty.baseRevision || dirty.baseRevision === (remotePage?.revision ?? '0');
    const remoteBlocks = new Map<string, RemoteEntity>();
    for (const blockKey of blockKeys) {
      const copy = live(state.remote[blockKey]);
      const blockId = copy ? unpair(copy.entityId)?.[1] : undefined;
      if (copy && typeof blockId === 'string') remoteBlocks.set(blockId, copy);
    }
    const timing: Partial<DirtyEntry> = {
      ...(dirty.changedAt !== undefined ? { changedAt: dirty.changedAt } : {}),
      ...(dirty.pendingSince !== undefined ? { pendingSince: dirty.pendingSince } : {}),
    };
    const wish = (entityType: string, entityId: string, data: Json | null) => {
      const entityKeyText = entityKey(entityType, entityId);
      const copy = live(state.remote[entityKeyText]);
      if (data === null) delete state.desired[entityKeyText];
      else state.desired[entityKeyText] = { entityType, entityId, data };
      if (sameValue(data, copy?.data ?? null)) {
        delete state.dirty[entityKeyText];
        return;
      }
      const base = fresh ? (copy?.revision ?? '0') : dirty.baseRevision;
      state.dirty[entityKeyText] = {
        baseRevision: base,
        record: data === null ? null : { entityType, entityId, data },
        ...timing,
      };
    };

    if (dirty.record === null) {
      for (const blockKey of blockKeys) {
        const parsed = parseEntityKey(blockKey)!;
        if (live(state.remote[blockKey])) wish(parsed.kind, parsed.id, null);
        else follow(state, blockKey);
      }
      wish(kind, id, null);
      continue;
    }
    // Blocks without a position of their own take the backend's for their id,
    // so a converted page moves only the blocks that really moved.
    const hint = (blockId: string) => {
      const block = remoteBlocks.get(blockId)?.data?.block;
      return typeof block === 'object' && block !== null ? (block as Json).cloudPosition : undefined;
    };
    const stored = pageBlocksOfRecord(kind, id, dirty.record.data, hint);
    if (!stored) {
      // Left as it is and kept from the push: another device must not get a page that lost part of itself.
      quarantine(state, key, 'invalid_blocks', INVALID_BLOCKS_MESSAGE);
      continue;
    }
    const blockKind = blockKindOf(kind);
    wish(kind, id, stored.page);
    const kept = new Set<string>();
    for (const block of stored.blocks) {
      const blockId = String(block.id);
      kept.add(blockId);
      wish(blockKind, pairId(id, blockId), { ...ownerMember(kind, id), block });
    }
    for (const blockKey of blockKeys) {
      const parsed = parseEntityKey(blockKey)!;
      const pair = unpair(parsed.id);
      const blockId = pair?.[0] === id ? pair[1] : undefined;
      if (blockId !== undefined && kept.has(blockId)) continue;
      if (live(state.remote[blockKey])) wish(parsed.kind, parsed.id, null);
      else follow(state, blockKey);
    }
  }
  state.blockFormat = BLOCK_FORMAT;
  return state;
}
