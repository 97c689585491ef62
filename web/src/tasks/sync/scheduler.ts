// When task syncs run: once the workspace is loaded, every minute, when the
// window comes back, and shortly after the tasks or a service's settings
// change. One run per service at a time; a request during a run asks for one more.
import type { WorkspaceStore } from '../../workspace/store';
import { syncCloudTasksOnce, type SyncDeps } from './engine';
import { settingsKey, taskSyncOf } from './settings';
import { TASK_PROVIDERS, type TaskProvider } from './types';

export const SYNC_INTERVAL_MS = 60_000;
export const SYNC_AFTER_CHANGE_MS = 800;

export interface TaskSyncScheduler {
  syncCloudTasks: (provider: TaskProvider) => Promise<void>;
  /** Resolves when no task-service sync runs. */
  waitForCloudTaskSync: () => Promise<void>;
  /** Starts the automatic runs; gives the function that stops them. */
  start: () => () => void;
}

export interface SchedulerDeps extends SyncDeps {
  /** Runs are skipped while the workspace is being switched. */
  isSwitching?: () => boolean;
}

export function createTaskSyncScheduler(deps: SchedulerDeps): TaskSyncScheduler {
  const running = new Map<TaskProvider, Promise<void>>();
  const again = new Set<TaskProvider>();

  function syncCloudTasks(provider: TaskProvider): Promise<void> {
    const current = running.get(provider);
    if (current) {
      again.add(provider);
      return current;
    }
    if (deps.isSwitching?.()) return Promise.resolve();
    const run = syncCloudTasksOnce(deps, provider)
      .catch((error) => console.error('task sync failed', provider, error))
      .finally(() => {
        running.delete(provider);
        if (again.delete(provider)) void syncCloudTasks(provider);
      });
    running.set(provider, run);
    return run;
  }

  async function waitForCloudTaskSync(): Promise<void> {
    while (running.size > 0) await Promise.all([...running.values()]);
  }

  function start(): () => void {
    const { store } = deps;
    const all = () => TASK_PROVIDERS.forEach((provider) => void syncCloudTasks(provider));
    const timers = new Map<TaskProvider, ReturnType<typeof setTimeout>>();
    const later = (provider: TaskProvider) => {
      clearTimeout(timers.get(provider));
      timers.set(
        provider,
        setTimeout(() => void syncCloudTasks(provider), SYNC_AFTER_CHANGE_MS),
      );
    };
    let started = false;
    const begin = () => {
      if (started || !store.getState().ready) return;
      started = true;
      all();
    };
    const stopListening = listenForChanges(store, (provider) => (started ? later(provider) : begin()));
    begin();
    const interval = setInterval(() => started && all(), SYNC_INTERVAL_MS);
    const onFocus = () => started && all();
    const onVisible = () => document.visibilityState === 'visible' && onFocus();
    window.addEventListener('focus', onFocus);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      stopListening();
      clearInterval(interval);
      timers.forEach((timer) => clearTimeout(timer));
      window.removeEventListener('focus', onFocus);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }

  return { syncCloudTasks, waitForCloudTaskSync, start };
}

/** Calls back per service when the tasks or that service's settings key changed. */
function listenForChanges(store: WorkspaceStore, changed: (provider: TaskProvider) => void): () => void {
  return store.subscribe((next, previous) => {
    const tasksChanged = next.tasks !== previous.tasks || next.ready !== previous.ready;
    if (!tasksChanged && next.taskSync === previous.taskSync) return;
    for (const provider of TASK_PROVIDERS) {
      if (tasksChanged || settingsKey(taskSyncOf(next, provider)) !== settingsKey(taskSyncOf(previous, provider))) {
        changed(provider);
      }
    }
  });
}
