// The operation of a confirmed suggestion: every workspace change written for
// it (the confirmation itself and the local changes of its audited calendar
// writes) and the audit ids of its calendar writes, kept in the AI operation
// history so that undoing the suggestion reverts all of them together.
import { assertEditsUnchanged } from '../workspace/editGuards';
import { newRecordId } from '../workspace/ids';
import { undoChanges, type ItemChange } from '../workspace/itemChanges';
import { itemSetOf, type ItemSet } from '../workspace/itemSet';
import type { AiOperation } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';

/** While the suggestion's calendar writes run: the core accepts an audited write only then. */
export const OPERATION_APPLYING = 'applying';
export const OPERATION_APPLIED = 'applied';
/** While its calendar changes are being reverted (the workspace counts as busy). */
export const OPERATION_UNDOING = 'undoing';
export const OPERATION_UNDONE = 'undone';

const changesOf = (operation: AiOperation): ItemChange[] =>
  Array.isArray(operation.changes) ? (operation.changes as ItemChange[]) : [];

/** The audit ids of the operation's calendar writes: what the calendar undo reverts. */
export const operationAuditIds = (operation: AiOperation): string[] =>
  Array.isArray(operation.remoteAuditIds)
    ? operation.remoteAuditIds.filter((id): id is string => typeof id === 'string')
    : [];

/** Whether undoing the operation has anything to revert: local changes or calendar writes. */
export const operationChangedAnything = (operation: AiOperation): boolean =>
  changesOf(operation).length > 0 || operationAuditIds(operation).length > 0;

export function proposalOperation(store: WorkspaceStore, proposalId: string): AiOperation | undefined {
  return store.getState().aiOperations.find((operation) => operation.proposalId === proposalId);
}

function updateOperation(
  store: WorkspaceStore,
  proposalId: string,
  change: (operation: AiOperation | undefined) => AiOperation,
) {
  store.setState((state) => {
    const at = state.aiOperations.findIndex((operation) => operation.proposalId === proposalId);
    const operations = state.aiOperations.slice();
    if (at < 0) operations.push(change(undefined));
    else operations[at] = change(operations[at]);
    return { aiOperations: operations };
  });
}

const opened = (proposalId: string): AiOperation => ({
  id: newRecordId('operation'),
  proposalId,
  status: OPERATION_APPLIED,
  changes: [],
});

/** Appends changes to the suggestion's operation, opening it on the first changes. */
export function recordOperationChanges(store: WorkspaceStore, proposalId: string, changes: readonly ItemChange[]) {
  updateOperation(store, proposalId, (operation) => {
    const base = operation ?? opened(proposalId);
    return { ...base, changes: [...changesOf(base), ...changes] };
  });
}

/**
 * Opens (or reopens) the suggestion's operation for calendar writes under the
 * audit id: the operation is "applying" and lists the id until the writes end.
 */
export function beginOperationWrites(store: WorkspaceStore, proposalId: string, auditId: string) {
  updateOperation(store, proposalId, (operation) => {
    const base = operation ?? opened(proposalId);
    const ids = operationAuditIds(base);
    return {
      ...base,
      status: OPERATION_APPLYING,
      remoteAuditIds: ids.includes(auditId) ? ids : [...ids, auditId],
      error: undefined,
    };
  });
}

/** Sets the operation's status (and its failure, or clears it). */
export function setOperationStatus(store: WorkspaceStore, proposalId: string, status: string, error?: string) {
  updateOperation(store, proposalId, (operation) => {
    const base = operation ?? opened(proposalId);
    return { ...base, status, error };
  });
}

/**
 * The workspace as undoing the operation leaves it. Throws the UndoConflict of
 * the item changes when an item moved on since, and the edit guards' refusal
 * when an open editor holds a field the undo would change.
 */
export function revertedWorkspace(store: WorkspaceStore, operation: AiOperation): ItemSet {
  const reverted = undoChanges(itemSetOf(store.getState()), changesOf(operation));
  assertEditsUnchanged(store, reverted);
  return reverted;
}

/**
 * Reverts every local change of the suggestion's operation, last first, and
 * marks it undone. Throws as `revertedWorkspace` does; nothing is reverted then.
 */
export function undoProposalOperation(store: WorkspaceStore, proposalId: string): void {
  const operation = proposalOperation(store, proposalId);
  if (!operation || (operation.status !== OPERATION_APPLIED && operation.status !== OPERATION_UNDOING)) return;
  const reverted = revertedWorkspace(store, operation);
  store.setState((state) => ({
    blocks: reverted.blocks,
    tasks: reverted.tasks,
    projects: reverted.projects,
    notes: reverted.notes,
    dailyNotes: reverted.dailyNotes,
    aiOperations: state.aiOperations.map((each) =>
      each.id === operation.id ? { ...each, status: OPERATION_UNDONE, error: undefined } : each,
    ),
  }));
}
