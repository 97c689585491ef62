// Undoing a confirmed suggestion from its card: the calendar writes it made
// are reverted at their calendars first (the core's audited undo), then its
// local changes. The local revert is checked before anything remote is
// touched, so a suggestion whose items moved on is refused whole.
import {
  OPERATION_APPLIED,
  OPERATION_UNDOING,
  operationAuditIds,
  proposalOperation,
  revertedWorkspace,
  setOperationStatus,
  undoProposalOperation,
} from '../agent/proposalOperation';
import { EditInProgress } from '../workspace/editGuards';
import { UndoConflict } from '../workspace/itemChanges';
import type { WorkspaceStore } from '../workspace/store';

export interface ProposalUndoDeps {
  /** Reverts the calendar changes recorded under the audit ids (`ai_calendar_undo`). */
  undoCalendarChanges(auditIds: string[]): Promise<unknown>;
}

const failureOf = (error: unknown): string =>
  error instanceof UndoConflict || error instanceof EditInProgress
    ? error.code
    : error instanceof Error
      ? error.message
      : typeof error === 'string'
        ? error
        : 'UNDO_FAILED';

/** Whether the suggestion's card offers to undo it. */
export function canUndoProposal(store: WorkspaceStore, proposalId: string): boolean {
  const operation = proposalOperation(store, proposalId);
  return store.getState().proposals[proposalId]?.status === 'accepted' && operation?.status === OPERATION_APPLIED;
}

/**
 * Undoes the confirmed suggestion. Returns the failure (a code the chat's
 * texts know, or the calendar's own text), which also stays on the
 * suggestion's operation, or nothing once everything is reverted.
 */
export async function undoProposal(
  store: WorkspaceStore,
  proposalId: string,
  deps: ProposalUndoDeps,
): Promise<string | undefined> {
  if (!canUndoProposal(store, proposalId)) return undefined;
  const operation = proposalOperation(store, proposalId);
  if (!operation) return undefined;
  const fail = (error: unknown) => {
    const code = failureOf(error);
    setOperationStatus(store, proposalId, OPERATION_APPLIED, code);
    return code;
  };
  try {
    revertedWorkspace(store, operation);
  } catch (error) {
    return fail(error);
  }
  const auditIds = operationAuditIds(operation);
  setOperationStatus(store, proposalId, OPERATION_UNDOING);
  if (auditIds.length > 0) {
    try {
      await deps.undoCalendarChanges(auditIds);
    } catch (error) {
      // Changes already reverted are skipped when the person tries again.
      return fail(error);
    }
  }
  try {
    undoProposalOperation(store, proposalId);
    return undefined;
  } catch (error) {
    return fail(error);
  }
}
