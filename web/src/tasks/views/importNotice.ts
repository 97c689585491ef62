// The undo notice of the last one-time import of each workspace: it outlives
// the accounts dialog, so the import can still be taken back after closing it.
import type { ImportResult } from '../sync/oneTimeImport';
import type { Workspace } from '../../workspace/workspace';

type Listener = () => void;

const notices = new WeakMap<Workspace, ImportResult | null>();
const listeners = new Set<Listener>();

export function showImportUndo(workspace: Workspace, result: ImportResult | null): void {
  notices.set(workspace, result);
  listeners.forEach((listener) => listener());
}

export function importUndoOf(workspace: Workspace): ImportResult | null {
  return notices.get(workspace) ?? null;
}

export function subscribeImportUndo(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
