// Reading a plugin's operation history: which change is a focus record and
// whether the page offers Undo for an operation.
import type { FocusChange, PluginChange, PluginOperation } from './types';

export type { PluginChange, PluginOperation };

export const isFocusChange = (change: PluginChange): change is FocusChange => change.kind === 'focus';

/** An applied operation with a focus change or a reversible storage change. */
export function undoable(operation: PluginOperation): boolean {
  return operation.status === 'applied' && operation.changes.some((c) => isFocusChange(c) || c.reversible);
}
