// The workspace as cloud entities: one record per project, task, time block,
// note, daily note, thread, message and so on, each reduced to what may leave
// the device. Records that an operation still works on are held where they
// are in the queue; records that cannot be sent are reported, never dropped
// silently.
import type { WorkspaceDocument } from '../workspace/document';
import type { CloudProjection, CloudProjector, ProjectedRecord } from '../workspace/projection';
import { isPlainObject } from '../workspace/records';
import {
  MAX_RECORD_BYTES,
  RECORD_TOO_LARGE,
  WORKSPACE_KINDS,
  entityKey,
  isEntityId,
  normalizeValue,
  pairId,
  sizeOf,
} from './entities';
import { dailyPageBlocks, notePageBlocks, type PageBlocks } from './blockPages';
import { assignOrderKeys } from './orderKeys';

export type InvalidReason = 'invalid_id' | 'duplicate_id' | 'invalid_value' | 'too_large' | 'invalid_blocks';

export interface InvalidEntity {
  key: string;
  entityType: string;
  entityId: string;
  reason: InvalidReason;
  message: string;
}

export interface CloudWorkspaceProjection extends CloudProjection {
  invalid: InvalidEntity[];
}

export const INVALID_BLOCKS_MESSAGE = 'Page cannot be stored as blocks';
const INVALID_MESSAGES: Record<InvalidReason, string> = {
  invalid_id: 'Invalid entity id',
  duplicate_id: 'Duplicate entity id',
  invalid_value: 'Invalid cloud JSON value',
  too_large: RECORD_TOO_LARGE,
  invalid_blocks: INVALID_BLOCKS_MESSAGE,
};

type Json = Record<string, unknown>;

const asArray = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const asObject = (value: unknown): Json => (isPlainObject(value) ? value : {});
const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
/** An id as text; anything but a text or number makes an id that the id rule refuses. */
const idText = (value: unknown): string =>
  typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';

function without(record: Json, keys: readonly string[]): Json {
  const out: Json = {};
  for (const [key, value] of Object.entries(record)) if (!keys.includes(key)) out[key] = value;
  return out;
}

/** Elements of a list with their order kept in `cloudPosition`. */
function withPositions(items: Json[]): Json[] {
  const keys = assignOrderKeys(items.map((item) => ({ id: idText(item.id), position: item.cloudPosition })));
  return items.map((item, index) => ({ ...without(item, ['cloudPosition']), cloudPosition: keys[index] }));
}

const RUNNING_AI = new Set(['applying', 'undoing', 'running']);

class Collector {
  readonly records: ProjectedRecord[] = [];
  readonly held = new Set<string>();
  readonly invalid: InvalidEntity[] = [];
  private readonly seen = new Set<string>();

  constructor(private readonly holdWorkspace: boolean) {}

  add(entityType: string, entityId: unknown, data: Json, ownId: unknown = entityId): void {
    const checked = this.check(entityType, entityId, data, ownId);
    if (typeof checked === 'string') return this.report(entityType, idText(entityId), checked);
    this.seen.add(entityKey(entityType, checked.entityId));
    if (this.holdWorkspace && WORKSPACE_KINDS.has(entityType)) return;
    this.records.push(checked);
  }

  /**
   * A page stored as blocks goes whole or not at all: another device would
   * otherwise show it with blocks missing. A page none of whose records can
   * be refused otherwise is reported "invalid_blocks" when one of them is.
   */
  addPage(kind: string, id: string, stored: PageBlocks | null, blockKind: string, owner: Json): void {
    if (!stored) return this.report(kind, id, 'invalid_blocks');
    const page = this.check(kind, id, stored.page, id);
    if (typeof page === 'string') return this.report(kind, id, page);
    const blocks: ProjectedRecord[] = [];
    const ids = new Set<string>();
    for (const block of stored.blocks) {
      const blockId = pairId(id, idText(block.id));
      const checked = ids.has(blockId) ? 'duplicate_id' : this.check(blockKind, blockId, { ...owner, block });
      if (typeof checked === 'string') return this.report(kind, id, 'invalid_blocks');
      ids.add(blockId);
      blocks.push(checked);
    }
    for (const record of [page, ...blocks]) {
      this.seen.add(entityKey(record.entityType, record.entityId));
      if (!(this.holdWorkspace && WORKSPACE_KINDS.has(record.entityType))) this.records.push(record);
    }
  }

  /** The record as it would be projected, or why it cannot be. */
  private check(
    entityType: string,
    entityId: unknown,
    data: Json,
    ownId: unknown = entityId,
  ): ProjectedRecord | InvalidReason {
    const id = idText(entityId);
    if (!isEntityId(id) || (ownId !== undefined && ownId !== entityId)) return 'invalid_id';
    if (this.seen.has(entityKey(entityType, id))) return 'duplicate_id';
    let normal: unknown;
    try {
      normal = normalizeValue(data);
    } catch {
      return 'invalid_value';
    }
    if (sizeOf(normal) > MAX_RECORD_BYTES) return 'too_large';
    return { entityType, entityId: id, data: normal as Json };
  }

  hold(entityType: string, entityId: string): void {
    this.held.add(entityKey(entityType, entityId));
  }

  /**
   * An entity that cannot be projected is reported and held where it is in
   * the queue: missing from the records, it would otherwise read as deleted
   * and its deletion would reach every device. A duplicate is the only one
   * not held, since its key is the first record's, which is projected.
   */
  report(entityType: string, entityId: string, reason: InvalidReason): void {
    if (reason !== 'duplicate_id') this.hold(entityType, entityId);
    this.invalid.push({
      key: entityKey(entityType, entityId),
      entityType,
      entityId,
      reason,
      message: INVALID_MESSAGES[reason],
    });
  }
}

function projectNotes(out: Collector, notes: unknown[], blockFormat: boolean): void {
  const list = notes.filter(isPlainObject);
  if (blockFormat) {
    for (const note of list) {
      const id = idText(note.id);
      out.addPage('note', id, typeof note.id === 'string' ? notePageBlocks(note) : null, 'note_block', { noteId: id });
    }
    return;
  }
  withPositions(list).forEach((note, index) => out.add('note', note.id, note, list[index].id));
}

function projectDaily(out: Collector, document: WorkspaceDocument, blockFormat: boolean): void {
  const lists = asObject(document.dailyNotes);
  const documents = asObject(document.dailyDocuments);
  const linesKept = Object.keys(lists).length > 0;
  const source = linesKept ? lists : documents;
  for (const date of Object.keys(source).sort()) {
    const page = asObject(documents[date]);
    if (blockFormat) {
      const stored = dailyPageBlocks({ date, page, ...(linesKept ? { lines: asArray(lists[date]) } : {}) });
      out.addPage('daily_note', date, stored, 'daily_block', { date });
      continue;
    }
    const data: Json = { date, title: page.title ?? '', createdAt: page.createdAt ?? null };
    if (page.updatedAt !== undefined) data.updatedAt = page.updatedAt;
    out.add('daily_note', date, { ...data, lines: lists[date] ?? page.lines ?? [] });
  }
  const nodes = asObject(document.dailyNodes);
  for (const date of Object.keys(nodes).sort()) {
    for (const node of withPositions(asArray(nodes[date]).filter(isPlainObject))) {
      out.add('daily_node', pairId(date, idText(node.id)), { date, node });
    }
  }
}

function projectThreads(out: Collector, threads: Json): void {
  for (const [key, value] of Object.entries(threads)) {
    if (!isPlainObject(value)) continue;
    const threadId = text(value.id) ?? key;
    out.add('thread', threadId, { ...without(value, ['messages', 'memory']), id: threadId });
    for (const message of withPositions(asArray(value.messages).filter(isPlainObject))) {
      const localId = idText(message.id);
      const id = pairId(threadId, localId);
      out.add('message', id, { ...message, id, localId, threadId });
    }
    const memory = asObject(value.memory);
    if (typeof memory.throughId === 'string' && typeof memory.summary === 'string') {
      out.add('thread_memory', threadId, {
        threadId,
        summary: memory.summary,
        throughId: pairId(threadId, memory.throughId),
      });
    }
  }
}

function projectAi(out: Collector, kind: string, records: unknown[]): void {
  for (const record of records.filter(isPlainObject)) {
    const id = text(record.id) ?? '';
    if (RUNNING_AI.has(String(record.status))) {
      out.hold(kind, id);
      continue;
    }
    const data = { ...record };
    if (typeof record.threadId === 'string' && typeof record.messageId === 'string') {
      data.messageId = pairId(record.threadId, record.messageId);
    }
    out.add(kind, id, data, record.id);
  }
}

/** Whether an operation is rewriting the workspace, so no workspace record may move meanwhile. */
export function workspaceHeld(document: WorkspaceDocument): boolean {
  const applying = (status: unknown) => status === 'applying' || status === 'undoing';
  return (
    asArray(document.aiOperations).some((op) => isPlainObject(op) && applying(op.status)) ||
    Object.values(asObject(document.proposals)).some((p) => isPlainObject(p) && p.status === 'applying')
  );
}

export function projectWorkspace(document: WorkspaceDocument, blockFormat: unknown): CloudWorkspaceProjection {
  const holdWorkspace = workspaceHeld(document);
  const blocks = blockFormat === 2;
  const out = new Collector(holdWorkspace);
  const arrays: [string, unknown][] = [
    ['project', document.projects],
    ['task', document.tasks],
    ['time_block', document.blocks],
  ];
  for (const [kind, list] of arrays) {
    const items = asArray(list).filter(isPlainObject);
    withPositions(items).forEach((item, index) => out.add(kind, item.id, item, items[index].id));
  }
  projectNotes(out, asArray(document.notes), blocks);
  projectDaily(out, document, blocks);
  projectThreads(out, asObject(document.threads));
  for (const [key, proposal] of Object.entries(asObject(document.proposals))) {
    if (!isPlainObject(proposal)) continue;
    const id = text(proposal.id) ?? key;
    if (proposal.generating === true || proposal.status === 'applying') out.hold('proposal', id);
    else out.add('proposal', id, { ...proposal, id });
  }
  projectAi(out, 'ai_operation', asArray(document.aiOperations));
  projectAi(out, 'ai_activity', asArray(document.aiActivities));
  return {
    records: out.records,
    held: [...out.held].sort(),
    holdWorkspace,
    blockFormat: blocks ? 2 : null,
    invalid: out.invalid,
  };
}

export const cloudProjector: CloudProjector = { project: projectWorkspace };

export const LOCAL_NOT_PROJECTED = 'Cloud projection not needed for the local workspace';

/**
 * The projector saves use: the local workspace has no queue and the core
 * ignores a projection for it, so none is computed (it costs tens of
 * milliseconds a save on a large workspace); saves then say why instead.
 */
export function ownerProjector(owner: () => string | null): CloudProjector {
  return {
    project(document, blockFormat) {
      if ((owner() ?? 'local') === 'local') throw new Error(LOCAL_NOT_PROJECTED);
      return projectWorkspace(document, blockFormat);
    },
  };
}
