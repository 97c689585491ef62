// Whether work is in flight that an install-and-restart would cut off.
export interface WorkSnapshot {
  runningAgentMessageIds: readonly string[];
  /** Calendar event deletions that have not finished. */
  pendingEventDeletions: number;
  blocks: Iterable<{ remoteSync?: string }>;
  aiOperations: Iterable<{ status: string }>;
  proposals: Iterable<{ status: string }>;
}

export function isWorkBusy(work: WorkSnapshot): boolean {
  if (work.runningAgentMessageIds.length > 0) return true;
  if (work.pendingEventDeletions > 0) return true;
  for (const block of work.blocks) if (block.remoteSync === 'pending') return true;
  for (const op of work.aiOperations) if (op.status === 'applying' || op.status === 'undoing') return true;
  for (const proposal of work.proposals) if (proposal.status === 'applying') return true;
  return false;
}
