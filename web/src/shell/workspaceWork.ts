// What the workspace store tells the shell: whether work is in flight and how
// to save. Quitting and installing an update both save through `flush`.
export interface WorkspaceWork {
  isBusy: () => boolean;
  /** Resolves when the reminders and task-service syncs that are running have finished. */
  waitForSyncs: () => Promise<void>;
  /** Saves the workspace document's pending changes; rejects when saving fails. */
  flush: () => Promise<void>;
}

// Until the workspace store registers, nothing is in flight and nothing waits to be saved.
let current: WorkspaceWork = {
  isBusy: () => false,
  waitForSyncs: () => Promise.resolve(),
  flush: () => Promise.resolve(),
};

export function setWorkspaceWork(work: WorkspaceWork): void {
  current = work;
}

export function workspaceWork(): WorkspaceWork {
  return current;
}
