// The way back from the queue to the workspace: when a pull or a push reply
// changes what the queue wants for a record, the workspace document is given
// that record, so that its projection matches the queue again and the next
// save sends nothing back. Members that never leave the device are kept from
// the local record; list order follows the records' `cloudPosition`.
import type { WorkspaceDocument } from '../workspace/document';
import { isPlainObject } from '../workspace/records';
import {
  BLOCK_KINDS,
  ENTITY_KINDS,
  PAGE_KINDS,
  WORKSPACE_KINDS,
  deviceOnlyMembers,
  entityKey,
  pageOfEntity,
  sameValue,
  unpair,
  type EntityRecord,
} from './entities';
import { assignOrderKeys, compareOrdered, readOrderKey } from './orderKeys';
import {
  BLOCK_FORMAT,
  dailyDocumentFromPageBlocks,
  dailyPageBlocks,
  linesOfBlocks,
  noteFromPageBlocks,
  notePageBlocks,
  type PageBlocks,
} from './blockPages';
import { projectWorkspace } from './projection';
import type { QueueRow } from './queueState';

type Json = Record<string, unknown>;

interface Change {
  kind: string;
  id: string;
  data: Json | null;
}

const asArray = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const asObject = (value: unknown): Json => (isPlainObject(value) ? value : {});
const idText = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';

function without(record: Json, keys: readonly string[]): Json {
  const out: Json = {};
  for (const [key, value] of Object.entries(record)) if (!keys.includes(key)) out[key] = value;
  return out;
}

/**
 * Applies changes to an ordered list. Every element keeps the position the
 * projection gives it today (stored, so the projection keeps giving it);
 * a changed element takes the record's position.
 */
function applyOrdered(list: unknown[], changes: { id: string; item: Json | null }[]): unknown[] {
  const plain = list.filter(isPlainObject);
  const others = list.filter((item) => !isPlainObject(item));
  const positions = assignOrderKeys(plain.map((item) => ({ id: idText(item.id), position: item.cloudPosition })));
  const entries: { id: string; item: Json; position: unknown }[] = plain.map((item, index) => ({
    id: idText(item.id),
    item,
    position: positions[index],
  }));
  for (const change of changes) {
    const at = entries.findIndex((entry) => entry.id === change.id);
    if (change.item === null) {
      if (at >= 0) entries.splice(at, 1);
      continue;
    }
    const existing = at >= 0 ? entries[at] : undefined;
    const item = { ...deviceOnlyMembers(existing?.item ?? {}), ...without(change.item, ['cloudPosition']) };
    const position = change.item.cloudPosition ?? existing?.position ?? Number.MAX_SAFE_INTEGER;
    if (existing) entries[at] = { id: change.id, item, position };
    else entries.push({ id: change.id, item, position });
  }
  const keyed = entries.map((entry) => ({ ...entry, key: readOrderKey(entry.position) }));
  keyed.sort(compareOrdered);
  return [...keyed.map((entry) => ({ ...entry.item, cloudPosition: entry.position })), ...others];
}

/** Applies changes to a list without order keys: in place, new ones at the end. */
function applyUnordered(list: unknown[], changes: { id: string; item: Json | null }[]): unknown[] {
  const out = [...list];
  for (const change of changes) {
    const at = out.findIndex((item) => isPlainObject(item) && idText(item.id) === change.id);
    if (change.item === null) {
      if (at >= 0) out.splice(at, 1);
    } else if (at >= 0) {
      out[at] = { ...deviceOnlyMembers(out[at] as Json), ...change.item };
    } else {
      out.push(change.item);
    }
  }
  return out;
}

/** The key under which a keyed map holds the record with this id (its `id`, else its key). */
function keyOfId(map: Json, id: string): string | undefined {
  return Object.keys(map).find((key) => {
    const value = map[key];
    return (isPlainObject(value) && typeof value.id === 'string' ? value.id : key) === id;
  });
}

const LIST_OF: Record<string, keyof WorkspaceDocument> = {
  project: 'projects',
  task: 'tasks',
  time_block: 'blocks',
  note: 'notes',
};

function applyKind(document: WorkspaceDocument, kind: string, changes: Change[]): WorkspaceDocument {
  const doc = document as unknown as Json;
  const list = LIST_OF[kind];
  if (list) {
    return {
      ...document,
      [list]: applyOrdered(
        asArray(doc[list]),
        changes.map((change) => ({ id: change.id, item: change.data })),
      ),
    };
  }
  switch (kind) {
    case 'daily_note':
      return applyDailyNotes(document, changes);
    case 'daily_node':
      return applyDailyNodes(document, changes);
    case 'thread':
    case 'message':
    case 'thread_memory':
      return {
        ...document,
        threads: applyThreads(asObject(doc.threads), kind, changes) as WorkspaceDocument['threads'],
      };
    case 'proposal': {
      const proposals = { ...asObject(doc.proposals) };
      for (const change of changes) {
        const key = keyOfId(proposals, change.id);
        if (change.data === null) {
          if (key !== undefined) delete proposals[key];
        } else {
          const existing = key !== undefined ? asObject(proposals[key]) : {};
          proposals[key ?? change.id] = { ...deviceOnlyMembers(existing), ...change.data };
        }
      }
      return { ...document, proposals: proposals as WorkspaceDocument['proposals'] };
    }
    case 'ai_operation':
    case 'ai_activity': {
      const field = kind === 'ai_operation' ? 'aiOperations' : 'aiActivities';
      const items = changes.map((change) => ({ id: change.id, item: change.data && aiRecord(change.data) }));
      return { ...document, [field]: applyUnordered(asArray(doc[field]), items) };
    }
    default:
      // Block records belong to pages stored as blocks, which this document form does not hold.
      return document;
  }
}

/** An AI record's `messageId` travels paired with its thread; here it is the message's own id again. */
function aiRecord(data: Json): Json {
  if (typeof data.threadId !== 'string' || typeof data.messageId !== 'string') return data;
  const pair = unpair(data.messageId);
  return pair && pair[0] === data.threadId ? { ...data, messageId: pair[1] } : data;
}

function applyDailyNotes(document: WorkspaceDocument, changes: Change[]): WorkspaceDocument {
  const lists = { ...asObject(document.dailyNotes) };
  const pages = { ...asObject(document.dailyDocuments) };
  // The projection reads lines from the pages only while no day has a list of its own.
  const linesInPages = Object.keys(lists).length === 0 && Object.keys(pages).length > 0;
  for (const { id: date, data } of changes) {
    if (data === null) {
      delete lists[date];
      delete pages[date];
      continue;
    }
    const existing = asObject(pages[date]);
    const page: Json = { ...existing, title: data.title, createdAt: data.createdAt };
    if (data.updatedAt !== undefined) page.updatedAt = data.updatedAt;
    else delete page.updatedAt;
    if (linesInPages) page.lines = data.lines;
    else lists[date] = data.lines;
    const needed = isPlainObject(pages[date]) || linesInPages || data.title !== '' || data.createdAt !== null;
    if (needed || page.updatedAt !== undefined) pages[date] = page;
  }
  return { ...document, dailyNotes: lists, dailyDocuments: pages };
}

function applyDailyNodes(document: WorkspaceDocument, changes: Change[]): WorkspaceDocument {
  const nodes = { ...asObject(document.dailyNodes) };
  const byDate = new Map<string, { id: string; item: Json | null }[]>();
  for (const change of changes) {
    const pair = unpair(change.id);
    if (!pair) continue;
    const [date, nodeId] = pair;
    const node = change.data && isPlainObject(change.data.node) ? change.data.node : null;
    byDate.set(date, [...(byDate.get(date) ?? []), { id: nodeId, item: node }]);
  }
  for (const [date, list] of byDate) {
    const next = applyOrdered(asArray(nodes[date]), list);
    if (next.length === 0) delete nodes[date];
    else nodes[date] = next;
  }
  return { ...document, dailyNodes: nodes };
}

function applyThreads(input: Json, kind: string, changes: Change[]): Json {
  const threads = { ...input };
  if (kind === 'thread') {
    for (const { id, data } of changes) {
      const key = keyOfId(threads, id);
      if (data === null) {
        if (key !== undefined) delete threads[key];
        continue;
      }
      const existing = key !== undefined ? asObject(threads[key]) : {};
      const thread: Json = { ...deviceOnlyMembers(existing), ...data, messages: asArray(existing.messages) };
      if (existing.memory !== undefined) thread.memory = existing.memory;
      threads[key ?? id] = thread;
    }
    return threads;
  }
  const byThread = new Map<string, Change[]>();
  for (const change of changes) {
    const threadId = kind === 'message' ? unpair(change.id)?.[0] : change.id;
    if (threadId !== undefined) byThread.set(threadId, [...(byThread.get(threadId) ?? []), change]);
  }
  for (const [threadId, list] of byThread) {
    const key = keyOfId(threads, threadId);
    // A record of a thread this workspace no longer has stays out; its thread's removal decides.
    if (key === undefined) continue;
    const thread = { ...asObject(threads[key]) };
    if (kind === 'message') {
      thread.messages = applyOrdered(
        asArray(thread.messages),
        list.map((change) => {
          const localId = unpair(change.id)![1];
          return {
            id: localId,
            item: change.data && { ...without(change.data, ['localId', 'threadId']), id: localId },
          };
        }),
      );
    } else {
      const data = list[list.length - 1].data;
      if (data === null) delete thread.memory;
      else {
        const through = typeof data.throughId === 'string' ? unpair(data.throughId)?.[1] : undefined;
        thread.memory = { ...asObject(thread.memory), summary: data.summary, throughId: through ?? data.throughId };
      }
    }
    threads[key] = thread;
  }
  return threads;
}

/** A page's blocks with the changes of its block records applied (a null change removes the block). */
function changedBlocks(current: readonly Json[], changes: Change[]): Json[] {
  const blocks = new Map(current.map((block) => [idText(block.id), block]));
  for (const change of changes) {
    const blockId = unpair(change.id)![1];
    const block = change.data && isPlainObject(change.data.block) ? change.data.block : null;
    if (block === null) blocks.delete(blockId);
    else blocks.set(blockId, { ...block, id: blockId });
  }
  return [...blocks.values()];
}

/** The blocks the queue wants, by the key of their page. */
function wantedBlocks(desired: Readonly<Record<string, EntityRecord>>): Map<string, Json[]> {
  const out = new Map<string, Json[]>();
  for (const record of Object.values(desired)) {
    if (!BLOCK_KINDS.has(record.entityType) || !isPlainObject(record.data.block)) continue;
    const page = pageOfEntity(record.entityType, record.entityId);
    const blockId = unpair(record.entityId)?.[1];
    if (!page || blockId === undefined) continue;
    const key = entityKey(page.kind, page.id);
    out.set(key, [...(out.get(key) ?? []), { ...record.data.block, id: blockId }]);
  }
  return out;
}

interface PageWork {
  page: Change | undefined;
  blocks: Change[];
}

function groupByPage(changes: Change[], pageKind: string): Map<string, PageWork> {
  const out = new Map<string, PageWork>();
  for (const change of changes) {
    const page = pageOfEntity(change.kind, change.id)!;
    if (page.kind !== pageKind) continue;
    const work = out.get(page.id) ?? { page: undefined, blocks: [] };
    if (change.kind === pageKind) work.page = change;
    else work.blocks.push(change);
    out.set(page.id, work);
  }
  return out;
}

/**
 * Notes and daily notes rebuilt from their page and block records: a page
 * takes its blocks in `cloudPosition` order, its text and links written
 * from them. Blocks of a page this workspace does not have wait for their page.
 */
function applyStoredPages(
  document: WorkspaceDocument,
  changes: Change[],
  desired?: Readonly<Record<string, EntityRecord>>,
): WorkspaceDocument {
  const wanted = desired ? wantedBlocks(desired) : null;
  // With the queue's whole wish at hand a page takes exactly the blocks the
  // queue wants: blocks this device parsed but never stored must not stay
  // beside the ones another device (or the backend's conversion) made.
  const blocksFor = (pageKind: string, pageId: string, current: readonly Json[], work: PageWork) =>
    wanted ? (wanted.get(entityKey(pageKind, pageId)) ?? []) : changedBlocks(current, work.blocks);
  let notes = asArray(document.notes);
  for (const [noteId, work] of groupByPage(changes, 'note')) {
    const at = notes.findIndex((note) => isPlainObject(note) && note.id === noteId);
    const local = at >= 0 ? (notes[at] as Json) : undefined;
    if (work.page?.data === null) {
      if (at >= 0) notes = notes.filter((_, index) => index !== at);
      continue;
    }
    const current: PageBlocks | null = local ? notePageBlocks(local) : null;
    const page = work.page?.data ?? current?.page;
    if (!page) continue;
    const note = noteFromPageBlocks(local, page, blocksFor('note', noteId, current?.blocks ?? [], work));
    notes = at >= 0 ? notes.map((item, index) => (index === at ? note : item)) : [...notes, note];
  }

  const lists = { ...asObject(document.dailyNotes) };
  const pages = { ...asObject(document.dailyDocuments) };
  const linesInPages = Object.keys(lists).length === 0 && Object.keys(pages).length > 0;
  for (const [date, work] of groupByPage(changes, 'daily_note')) {
    if (work.page?.data === null) {
      delete lists[date];
      delete pages[date];
      continue;
    }
    const existing = isPlainObject(pages[date]) ? (pages[date] as Json) : undefined;
    const known = date in lists || existing !== undefined;
    const current = known
      ? dailyPageBlocks({ date, page: existing ?? {}, ...(linesInPages ? {} : { lines: asArray(lists[date]) }) })
      : null;
    const page = work.page?.data ?? current?.page;
    if (!page) continue;
    const blocks = blocksFor('daily_note', date, current?.blocks ?? [], work);
    if (linesInPages) {
      pages[date] = dailyDocumentFromPageBlocks(existing, page, blocks);
      continue;
    }
    lists[date] = linesOfBlocks(blocks);
    const meta: Json = { ...(existing ?? {}), title: page.title, createdAt: page.createdAt };
    if (page.updatedAt !== undefined) meta.updatedAt = page.updatedAt;
    else delete meta.updatedAt;
    const needed = existing !== undefined || page.title !== '' || page.createdAt !== null;
    if (needed || meta.updatedAt !== undefined) pages[date] = meta;
  }
  return { ...document, notes, dailyNotes: lists, dailyDocuments: pages };
}

/**
 * The document with the queue's wishes of the given rows, for every record
 * whose wish differs from what the document projects today. Records the
 * projection holds (an operation still works on them) are left alone.
 * `desired`, the queue's whole wish, gives a changed page stored as blocks
 * all its blocks. Answers the same document when nothing differs.
 */
export function documentWithDesired(
  document: WorkspaceDocument,
  rows: readonly QueueRow[],
  blockFormat: unknown,
  desired?: Readonly<Record<string, EntityRecord>>,
): WorkspaceDocument {
  if (rows.length === 0) return document;
  const projection = projectWorkspace(document, blockFormat);
  const projected = new Map(projection.records.map((item) => [JSON.stringify([item.entityType, item.entityId]), item]));
  const left = new Set([...projection.held, ...projection.invalid.map((item) => item.key)]);
  const byKind = new Map<string, Change[]>();
  const pageChanges: Change[] = [];
  for (const row of rows) {
    if (left.has(row.key)) continue;
    const wish = (isPlainObject(row.entry) ? (row.entry.desired as EntityRecord | undefined) : undefined) ?? null;
    const current = projected.get(row.key);
    if (sameValue(wish?.data ?? null, current?.data ?? null)) continue;
    let kind: string;
    let id: string;
    try {
      [kind, id] = JSON.parse(row.key) as [string, string];
    } catch {
      continue;
    }
    if (projection.holdWorkspace && WORKSPACE_KINDS.has(kind)) continue;
    const stored = blockFormat === BLOCK_FORMAT;
    if (stored && (BLOCK_KINDS.has(kind) || PAGE_KINDS.has(kind))) {
      const page = pageOfEntity(kind, id);
      // A page this device refused or holds is not rebuilt from its blocks either.
      if (page === null || left.has(entityKey(page.kind, page.id))) continue;
      // A page record that does not say it is stored as blocks has no blocks to build it from.
      if (PAGE_KINDS.has(kind) && wish !== null && wish.data.blockFormat !== BLOCK_FORMAT) continue;
      pageChanges.push({ kind, id, data: wish ? { ...wish.data } : null });
      continue;
    }
    // Pages stored as blocks (another device's, once the backend moved to
    // blocks) have no body in a queue not yet in block format: taking one would empty the page.
    if (BLOCK_KINDS.has(kind) || (PAGE_KINDS.has(kind) && wish?.data.blockFormat === 2)) continue;
    byKind.set(kind, [...(byKind.get(kind) ?? []), { kind, id, data: wish ? { ...wish.data } : null }]);
  }
  let next = pageChanges.length > 0 ? applyStoredPages(document, pageChanges, desired) : document;
  for (const kind of ENTITY_KINDS) {
    const changes = byKind.get(kind);
    if (changes) next = applyKind(next, kind, changes);
  }
  return next;
}
