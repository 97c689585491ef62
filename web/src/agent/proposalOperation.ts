// The operation of a confirmed suggestion: every workspace change written for
// it (the confirmation itself and the local changes of its audited calendar
// writes), kept in the AI operation history so that undoing the suggestion
// reverts all of them together.
import { newRecordId } from '../workspace/ids';
import { undoChanges, type ItemChange } from '../workspace/itemChanges';
import { itemSetOf } from '../workspace/itemSet';
import type { AiOperation } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';

export const OPERATION_APPLIED = 'applied';
export const OPERATION_UNDONE = 'undone';

const changesOf = (operation: AiOperation): ItemChange[] =>
  Array.isArray(operation.changes) ? (operation.changes as ItemChange[]) : [];

export function proposalOperation(store: WorkspaceStore, proposalId: string): AiOperation | undefined {
  return store.getState().aiOperations.find((operation) => operation.proposalId === proposalId);
}

/** Appends changes to the suggestion's operation, opening it on the first changes. */
export function recordOperationChanges(store: WorkspaceStore, proposalId: string, changes: readonly ItemChange[]) {
  store.setState((state) => {
    const at = state.aiOperations.findIndex((operation) => operation.proposalId === proposalId);
    const operations = state.aiOperations.slice();
    if (at < 0)
      operations.push({ id: newRecordId('operation'), proposalId, status: OPERATION_APPLIED, changes: [...changes] });
    else operations[at] = { ...operations[at], changes: [...changesOf(operations[at]), ...changes] };
    return { aiOperations: operations };
  });
}

/**
 * Reverts every change of the suggestion's operation, last first. Throws the
 * UndoConflict of the item changes when an item moved on since; nothing is
 * reverted then.
 */
export function undoProposalOperation(store: WorkspaceStore, proposalId: string): void {
  const operation = proposalOperation(store, proposalId);
  if (!operation || operation.status !== OPERATION_APPLIED) return;
  const reverted = undoChanges(itemSetOf(store.getState()), changesOf(operation));
  store.setState((state) => ({
    blocks: reverted.blocks,
    tasks: reverted.tasks,
    projects: reverted.projects,
    notes: reverted.notes,
    dailyNotes: reverted.dailyNotes,
    aiOperations: state.aiOperations.map((each) =>
      each.id === operation.id ? { ...each, status: OPERATION_UNDONE } : each,
    ),
  }));
}
