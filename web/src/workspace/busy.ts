// When the workspace counts as busy: a cloud step or workspace switch must
// wait, and an update must not restart the program under running work.
import { isWorkBusy } from '../update/busy';
import type { WorkspaceState } from './state';

function hasStatus(records: Iterable<{ status?: unknown }>, statuses: readonly string[]): boolean {
  for (const record of records) if (statuses.includes(record.status as string)) return true;
  return false;
}

/** A proposal whose text is still being generated carries `generating: true`. */
function isGenerating(proposals: Iterable<object>): boolean {
  for (const proposal of proposals) if ((proposal as { generating?: unknown }).generating === true) return true;
  return false;
}

/** A proposal or an AI operation being applied or undone. */
export function isProposalBusy(state: WorkspaceState): boolean {
  return (
    hasStatus(state.aiOperations, ['applying', 'undoing']) || hasStatus(Object.values(state.proposals), ['applying'])
  );
}

/** What a cloud step must not run beside: writes to calendars and AI changes being applied. */
export function isSyncBusy(state: WorkspaceState): boolean {
  return state.calendarWrites > 0 || isProposalBusy(state);
}

/** A calendar write, an agent message, an AI activity, operation or proposal in flight. */
export function isStoreBusy(state: WorkspaceState): boolean {
  return (
    isSyncBusy(state) ||
    state.runningAgentMessageIds.length > 0 ||
    hasStatus(state.aiActivities, ['running']) ||
    isGenerating(Object.values(state.proposals))
  );
}

/** What an update's restart must wait for. */
export function isUpdateBusy(state: WorkspaceState): boolean {
  return isWorkBusy({
    runningAgentMessageIds: state.runningAgentMessageIds,
    pendingEventDeletions: state.calendarWrites,
    blocks: state.blocks as Iterable<{ remoteSync?: string }>,
    aiOperations: state.aiOperations,
    proposals: Object.values(state.proposals),
  });
}
