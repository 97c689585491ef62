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
    const id = idText(entityId);
    const key = entityKey(entityType, id);
    if (!isEntityId(id) || (ownId !== undefined && ownId !== entityId))
      return this.report(entityType, id, 'invalid_id');
    if (this.seen.has(key)) return this.report(entityType, id, 'duplicate_id');
    this.seen.add(key);
    if (this.holdWorkspace && WORKSPACE_KINDS.has(entityType)) return;
    let normal: unknown;
    try {
      normal = normalizeValue(data);
    } catch {
      return this.report(entityType, id, 'invalid_value');
    }
    if (sizeOf(normal) > MAX_RECORD_BYTES) return this.report(entityType, id, 'too_large');
    this.records.push({ entityType, entityId: id, data: normal as Json });
  }

  hold(entityType: string, entityId: string): void {
    this.held.add(entityKey(entityType, entityId));
  }

  report(entityType: string, entityId: string, reason: InvalidReason): void {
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
  const positioned = withPositions(list);
  positioned.forEach((note, index) => {
    if (!blockFormat) return out.add('note', note.id, note, list[index].id);
    const id = text(note.id);
    const blocks = asObject(note.document).blocks;
    if (
      id === undefined ||
      !Array.isArray(blocks) ||
      !blocks.every((block) => isPlainObject(block) && text(block.id))
    ) {
      return out.report('note', id ?? '', 'invalid_blocks');
    }
    out.add('note', id, { ...without(note, ['body', 'links', 'document']), blockFormat: 2 });
    for (const block of withPositions(blocks as Json[])) {
      out.add('note_block', pairId(id, block.id as string), { noteId: id, block });
    }
  });
}

function projectDaily(out: Collector, document: WorkspaceDocument, blockFormat: boolean): void {
  const lists = asObject(document.dailyNotes);
  const documents = asObject(document.dailyDocuments);
  const source = Object.keys(lists).length > 0 ? lists : documents;
  for (const date of Object.keys(source).sort()) {
    const page = asObject(documents[date]);
    const data: Json = { date, title: page.title ?? '', createdAt: page.createdAt ?? null };
    if (page.updatedAt !== undefined) data.updatedAt = page.updatedAt;
    if (!blockFormat) {
      out.add('daily_note', date, { ...data, lines: lists[date] ?? page.lines ?? [] });
      continue;
    }
    const blocks = asObject(page.document).blocks;
    if (!Array.isArray(blocks) || !blocks.every((block) => isPlainObject(block) && text(block.id))) {
      out.report('daily_note', date, 'invalid_blocks');
      continue;
    }
    out.add('daily_note', date, { ...data, blockFormat: 2 });
    for (const block of withPositions(blocks as Json[])) {
      out.add('daily_block', pairId(date, block.id as string), { date, block });
    }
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
