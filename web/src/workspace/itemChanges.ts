// Item-level differences between two workspaces, and reverting them. A daily
// line is an item of its own, named by the JSON text of [date, line id].
import { canonicalJson } from './canonicalJson';
import type { ItemSet } from './itemSet';
import { isPlainObject, recordId } from './records';

export type ItemKind = 'blocks' | 'tasks' | 'projects' | 'notes' | 'dailyLines';
export const ITEM_KINDS: readonly ItemKind[] = ['blocks', 'tasks', 'projects', 'notes', 'dailyLines'];

export interface ItemChange {
  kind: ItemKind;
  id: string;
  before?: unknown;
  after?: unknown;
}

export class UndoConflict extends Error {
  readonly code = 'UNDO_CONFLICT';
  constructor() {
    super('UNDO_CONFLICT');
    this.name = 'UndoConflict';
  }
}

export const dailyLineId = (date: string, lineId: string) => JSON.stringify([date, lineId]);

/** [date, line id] of a daily line's identifier, or undefined when it is not one. */
export function parseDailyLineId(id: string): [string, string] | undefined {
  try {
    const value: unknown = JSON.parse(id);
    if (Array.isArray(value) && value.length === 2 && typeof value[0] === 'string' && typeof value[1] === 'string')
      return [value[0], value[1]];
  } catch {
    return undefined;
  }
  return undefined;
}

/** The items of one kind by identifier, in their order. */
export function itemsOf(workspace: ItemSet, kind: ItemKind): Map<string, unknown> {
  const items = new Map<string, unknown>();
  if (kind === 'dailyLines') {
    for (const [date, page] of Object.entries(workspace.dailyNotes)) {
      if (!Array.isArray(page)) continue;
      for (const line of page as unknown[]) {
        const id = recordId(line);
        if (id !== undefined) items.set(dailyLineId(date, id), line);
      }
    }
    return items;
  }
  for (const item of workspace[kind] as unknown[]) {
    const id = recordId(item);
    if (id !== undefined && !items.has(id)) items.set(id, item);
  }
  return items;
}

export function sameItem(a: unknown, b: unknown): boolean {
  return canonicalJson(a) === canonicalJson(b);
}

/** Every item that differs between the two workspaces: changed and created in `after`'s order, then deleted. */
export function workspaceChanges(before: ItemSet, after: ItemSet): ItemChange[] {
  const changes: ItemChange[] = [];
  for (const kind of ITEM_KINDS) {
    const old = itemsOf(before, kind);
    const now = itemsOf(after, kind);
    for (const [id, item] of now) {
      if (!old.has(id)) changes.push({ kind, id, after: item });
      else if (!sameItem(old.get(id), item)) changes.push({ kind, id, before: old.get(id), after: item });
    }
    for (const [id, item] of old) if (!now.has(id)) changes.push({ kind, id, before: item });
  }
  return changes;
}

function setItem(workspace: ItemSet, kind: ItemKind, id: string, value: unknown): ItemSet {
  if (kind === 'dailyLines') {
    const [date, lineId] = parseDailyLineId(id) ?? ['', ''];
    const page = Array.isArray(workspace.dailyNotes[date]) ? (workspace.dailyNotes[date] as unknown[]) : [];
    const at = page.findIndex((line) => recordId(line) === lineId);
    const lines = [...page];
    if (value === undefined) {
      if (at >= 0) lines.splice(at, 1);
    } else if (at >= 0) lines[at] = value;
    else lines.push(value);
    return { ...workspace, dailyNotes: { ...workspace.dailyNotes, [date]: lines } };
  }
  const list = [...(workspace[kind] as unknown[])];
  const at = list.findIndex((item) => recordId(item) === id);
  if (value === undefined) {
    if (at >= 0) list.splice(at, 1);
  } else if (at >= 0) list[at] = value;
  else list.push(value);
  return { ...workspace, [kind]: list };
}

/** The workspace with the changes reverted, last first; an item that moved on since is a conflict. */
export function undoChanges(workspace: ItemSet, changes: readonly ItemChange[]): ItemSet {
  let next = workspace;
  for (const change of [...changes].reverse()) {
    const current = itemsOf(next, change.kind).get(change.id);
    if (change.after === undefined ? current !== undefined : current === undefined || !sameItem(current, change.after))
      throw new UndoConflict();
    next = setItem(next, change.kind, change.id, isPlainObject(change.before) ? change.before : undefined);
  }
  return next;
}
