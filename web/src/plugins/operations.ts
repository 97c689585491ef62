// The history of a plugin's commands: each command that changed something is
// one operation listing its storage changes and the focus records it added,
// and an applied operation can be undone while its data is still what it
// left. The running timer and the last result are state of the moment, so
// their changes are shown but never undone.
import { canonicalJson } from '../workspace/canonicalJson';
import { isPlainObject } from '../workspace/records';
import type { FocusRecord } from './focusTimer';

export interface FocusChange {
  kind: 'focus';
  id: string;
  before: null;
  after: FocusRecord;
}

export interface StorageChange {
  key: string;
  before: unknown;
  after: unknown;
  reversible: boolean;
}

export type PluginChange = FocusChange | StorageChange;

export interface PluginOperation {
  id: string;
  pluginId: string;
  command: string;
  createdAt: number;
  source: 'automatic' | 'user';
  status: 'applied' | 'undone';
  changes: PluginChange[];
}

/** What of a plugin's record an operation reads and reverts. */
export interface OperationSubject {
  storage: Record<string, unknown>;
  records: FocusRecord[];
}

export const HISTORY_MISSING = 'plugin_history_missing';
export const HISTORY_NOT_REVERSIBLE = 'plugin_history_not_reversible';
export const HISTORY_CONFLICT = 'plugin_history_conflict';

/** Keys whose changes are never undone. */
const MOMENTARY_KEYS: readonly string[] = ['timer', 'lastResult'];
/** The operations kept per plugin, oldest dropped first. */
export const MAX_OPERATIONS = 200;

const same = (a: unknown, b: unknown) => canonicalJson(a ?? null) === canonicalJson(b ?? null);

export const isFocusChange = (change: PluginChange): change is FocusChange => (change as FocusChange).kind === 'focus';

/** The changes from `before` to `after`: storage keys in key order, then the new focus records. */
export function changesBetween(before: OperationSubject, after: OperationSubject): PluginChange[] {
  const changes: PluginChange[] = [];
  const keys = [...new Set([...Object.keys(before.storage), ...Object.keys(after.storage)])].sort();
  for (const key of keys) {
    const was = before.storage[key] ?? null;
    const now = after.storage[key] ?? null;
    if (!same(was, now)) changes.push({ key, before: was, after: now, reversible: !MOMENTARY_KEYS.includes(key) });
  }
  const known = new Set(before.records.map((r) => r.id));
  for (const record of after.records)
    if (!known.has(record.id)) changes.push({ kind: 'focus', id: record.id, before: null, after: record });
  return changes;
}

/** Whether Undo is offered: an applied operation with a focus change or a reversible one. */
export function undoable(operation: PluginOperation): boolean {
  return operation.status === 'applied' && operation.changes.some((c) => isFocusChange(c) || c.reversible);
}

/**
 * The subject with the operation's focus records removed and its reversible
 * storage changes reverted. Fails when an undone or momentary-only operation
 * is asked for, or when the data has changed since (a later command changed a
 * key again, a record is gone or changed).
 */
export function undoOperation(subject: OperationSubject, operation: PluginOperation): OperationSubject {
  if (!undoable(operation)) throw new Error(HISTORY_NOT_REVERSIBLE);
  const storage = { ...subject.storage };
  let records = subject.records;
  for (const change of operation.changes) {
    if (isFocusChange(change)) {
      const current = records.find((r) => r.id === change.id);
      if (!current || !same(current, change.after)) throw new Error(HISTORY_CONFLICT);
      records = records.filter((r) => r.id !== change.id);
    } else if (change.reversible) {
      if (!same(storage[change.key], change.after)) throw new Error(HISTORY_CONFLICT);
      if (change.before === null || change.before === undefined) delete storage[change.key];
      else storage[change.key] = change.before;
    }
  }
  return { storage, records };
}

/** The stored operations that have the shape of one; anything else is left out. */
export function readOperations(value: unknown): PluginOperation[] {
  if (!Array.isArray(value)) return [];
  return value.filter((o: unknown): o is PluginOperation => {
    if (!isPlainObject(o)) return false;
    return (
      typeof o.id === 'string' &&
      typeof o.command === 'string' &&
      typeof o.createdAt === 'number' &&
      (o.status === 'applied' || o.status === 'undone') &&
      Array.isArray(o.changes)
    );
  });
}
