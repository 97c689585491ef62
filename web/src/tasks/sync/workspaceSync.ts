// The task sync of a page's workspace: one scheduler per workspace, running
// only in the window that owns the stored document and inside the desktop shell.
import { isDesktopShell } from '../../ipc';
import { setWorkspaceWork, workspaceWork } from '../../shell/workspaceWork';
import type { Workspace } from '../../workspace/workspace';
import { createTaskSyncScheduler, type TaskSyncScheduler } from './scheduler';
import { desktopReminders, desktopTaskService, type RemindersClient, type TaskServiceClient } from './service';

const schedulers = new WeakMap<Workspace, TaskSyncScheduler>();

export function taskSyncFor(
  workspace: Workspace,
  client: TaskServiceClient = desktopTaskService,
  reminders: RemindersClient = desktopReminders,
): TaskSyncScheduler {
  let scheduler = schedulers.get(workspace);
  if (!scheduler) {
    scheduler = createTaskSyncScheduler({
      store: workspace.store,
      client,
      reminders,
      persist: () => workspace.persistence.flush(),
    });
    schedulers.set(workspace, scheduler);
  }
  return scheduler;
}

/** Starts the automatic task syncs; quitting and updating wait for the running ones. */
export function startTaskSync(workspace: Workspace): () => void {
  if (!isDesktopShell()) return () => undefined;
  const scheduler = taskSyncFor(workspace);
  const waitForSyncs = () =>
    Promise.all([scheduler.waitForCloudTaskSync(), scheduler.waitForAppleRemindersSync()]).then(() => undefined);
  setWorkspaceWork({ ...workspaceWork(), waitForSyncs });
  return scheduler.start();
}
