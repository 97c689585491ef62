// The outside task list a task is exported to ("待办清单"): the choices and choosing one.
import type { WorkspaceStore } from '../../workspace/store';
import { chosenLists } from '../sync/plan';
import { isConnected, patchTaskSync, taskSyncOf } from '../sync/settings';
import { TASK_PROVIDERS, type TaskProvider } from '../sync/types';
import type { WorkspaceState } from '../../workspace/state';

export const PROVIDER_NAMES: Record<TaskProvider, string> = {
  'microsoft-todo': 'Microsoft To Do',
  'google-tasks': 'Google Tasks',
  todoist: 'Todoist',
  dida: 'Dida365',
};

export interface ListChoice {
  value: string;
  provider: TaskProvider;
  listId: string;
  label: string;
}

export function listChoices(state: Pick<WorkspaceState, 'taskSync'>): ListChoice[] {
  const choices: ListChoice[] = [];
  for (const provider of TASK_PROVIDERS) {
    const settings = taskSyncOf(state, provider);
    if (!isConnected(settings) || !settings.enabled) continue;
    const chosen = chosenLists(settings);
    for (const list of settings.lists) {
      if (!chosen.has(list.id)) continue;
      choices.push({
        value: `${provider}:${list.id}`,
        provider,
        listId: list.id,
        label: [PROVIDER_NAMES[provider], settings.label ?? settings.account ?? '', list.title]
          .filter((p) => p !== '')
          .join(' · '),
      });
    }
  }
  return choices;
}

/** The list the task is linked to, else its chosen destination; "" for none. */
export function currentDestination(
  state: Pick<WorkspaceState, 'taskSync'>,
  taskId: string,
): { value: string; linked: boolean } {
  for (const provider of TASK_PROVIDERS) {
    const link = taskSyncOf(state, provider).links[taskId];
    if (link) return { value: `${provider}:${link.listId}`, linked: true };
  }
  for (const provider of TASK_PROVIDERS) {
    const settings = taskSyncOf(state, provider);
    const own = settings.exportDestinations[taskId];
    if (own && own.account === settings.account) return { value: `${provider}:${own.listId}`, linked: false };
  }
  return { value: '', linked: false };
}

/** Records the chosen list as the task's destination; every other service leaves the task alone. "" keeps it local. */
export function chooseDestination(store: WorkspaceStore, taskId: string, value: string): void {
  const state = store.getState();
  for (const provider of TASK_PROVIDERS) {
    const settings = taskSyncOf(state, provider);
    const destinations = { ...settings.exportDestinations };
    delete destinations[taskId];
    let excluded = settings.exportExcludedIds.filter((id) => id !== taskId);
    if (value.startsWith(`${provider}:`)) {
      destinations[taskId] = { account: settings.account ?? '', listId: value.slice(provider.length + 1) };
    } else {
      excluded = [...excluded, taskId];
    }
    patchTaskSync(store, provider, { exportDestinations: destinations, exportExcludedIds: excluded });
  }
}
