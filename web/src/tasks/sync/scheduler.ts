// When task syncs run: once the workspace is loaded, every minute, when the
// window comes back, and shortly after the tasks or a service's settings
// change. One run per service at a time; a request during a run asks for one more.
import type { WorkspaceStore } from '../../workspace/store';
import { syncCloudTasksOnce, type SyncDeps } from './engine';
import { syncAppleRemindersOnce } from './remindersEngine';
import type { RemindersClient } from './service';
import { remindersSettingsKey, remindersSyncOf, settingsKey, taskSyncOf } from './settings';
import { TASK_PROVIDERS, type TaskProvider, type TaskSource } from './types';

const SOURCES: readonly TaskSource[] = ['apple-reminders', ...TASK_PROVIDERS];

export const SYNC_INTERVAL_MS = 60_000;
export const SYNC_AFTER_CHANGE_MS = 800;

export interface TaskSyncScheduler {
  syncCloudTasks: (provider: TaskProvider) => Promise<void>;
  /** Resolves when no task-service sync runs. */
  waitForCloudTaskSync: () => Promise<void>;
  syncAppleReminders: () => Promise<void>;
  /** Resolves when no Apple Reminders sync runs. */
  waitForAppleRemindersSync: () => Promise<void>;
  /** Starts the automatic runs; gives the function that stops them. */
  start: () => () => void;
}

export interface SchedulerDeps extends SyncDeps {
  /** Runs are skipped while the workspace is being switched. */
  isSwitching?: () => boolean;
  /** Apple Reminders; without it the reminders never sync. */
  reminders?: RemindersClient;
}

export function createTaskSyncScheduler(deps: SchedulerDeps): TaskSyncScheduler {
  const running = new Map<TaskSource, Promise<void>>();
  const again = new Set<TaskSource>();

  function syncSource(source: TaskSource): Promise<void> {
    const current = running.get(source);
    if (current) {
      again.add(source);
      return current;
    }
    if (deps.isSwitching?.()) return Promise.resolve();
    if (source === 'apple-reminders' && !deps.reminders) return Promise.resolve();
    const once =
      source === 'apple-reminders'
        ? syncAppleRemindersOnce({ ...deps, reminders: deps.reminders! })
        : syncCloudTasksOnce(deps, source);
    const run = once
      .catch((error) => console.error('task sync failed', source, error))
      .finally(() => {
        running.delete(source);
        if (again.delete(source)) void syncSource(source);
      });
    running.set(source, run);
    return run;
  }

  const syncCloudTasks = (provider: TaskProvider) => syncSource(provider);
  const syncAppleReminders = () => syncSource('apple-reminders');

  async function waitFor(which: (source: TaskSource) => boolean): Promise<void> {
    for (;;) {
      const runs = [...running.entries()].filter(([source]) => which(source)).map(([, run]) => run);
      if (runs.length === 0) return;
      await Promise.all(runs);
    }
  }
  const waitForCloudTaskSync = () => waitFor((source) => source !== 'apple-reminders');
  const waitForAppleRemindersSync = () => waitFor((source) => source === 'apple-reminders');

  function start(): () => void {
    const { store } = deps;
    const all = () => SOURCES.forEach((source) => void syncSource(source));
    const timers = new Map<TaskSource, ReturnType<typeof setTimeout>>();
    const later = (source: TaskSource) => {
      clearTimeout(timers.get(source));
      timers.set(
        source,
        setTimeout(() => void syncSource(source), SYNC_AFTER_CHANGE_MS),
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

  return { syncCloudTasks, waitForCloudTaskSync, syncAppleReminders, waitForAppleRemindersSync, start };
}

/** Calls back per service when the tasks or that service's settings key changed. */
function listenForChanges(store: WorkspaceStore, changed: (source: TaskSource) => void): () => void {
  return store.subscribe((next, previous) => {
    const tasksChanged = next.tasks !== previous.tasks || next.ready !== previous.ready;
    if (
      tasksChanged ||
      (next.remindersSync !== previous.remindersSync &&
        remindersSettingsKey(remindersSyncOf(next)) !== remindersSettingsKey(remindersSyncOf(previous)))
    ) {
      changed('apple-reminders');
    }
    if (!tasksChanged && next.taskSync === previous.taskSync) return;
    for (const provider of TASK_PROVIDERS) {
      if (tasksChanged || settingsKey(taskSyncOf(next, provider)) !== settingsKey(taskSyncOf(previous, provider))) {
        changed(provider);
      }
    }
  });
}
