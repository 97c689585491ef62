// What the task accounts dialog does with a service: connect, reload lists,
// disconnect. Each writes the service's sync settings the engine reads.
import type { WorkspaceStore } from '../../workspace/store';
import type { TaskServiceClient } from '../sync/service';
import { defaultTaskSync, patchTaskSync, taskSyncOf } from '../sync/settings';
import type { RemoteList, RemoteSection, TaskProvider } from '../sync/types';

export interface AccountDeps {
  store: WorkspaceStore;
  client: TaskServiceClient;
  /** Resolves when no task-service sync runs. */
  waitForSync: () => Promise<void>;
  persist: () => Promise<void>;
}

interface ConnectReply {
  account: string;
  label: string;
  lists: RemoteList[];
}

/** Connects a service; the same account keeps its settings, another starts over with sync off. */
export async function connectService(
  deps: AccountDeps,
  provider: TaskProvider,
  input: { token?: string; locale: string; theme: string },
): Promise<void> {
  const before = taskSyncOf(deps.store.getState(), provider);
  const wasEnabled = before.enabled;
  patchTaskSync(deps.store, provider, { enabled: false });
  try {
    await deps.waitForSync();
    const payload: Record<string, unknown> = { locale: input.locale, theme: input.theme };
    const token = input.token?.trim();
    if (token) payload.token = token;
    const reply = await deps.client.request<ConnectReply>(provider, 'connect', payload);
    const current = taskSyncOf(deps.store.getState(), provider);
    const sameAccount = current.account === reply.account;
    const writable = reply.lists.filter((list) => list.writable);
    const kept = current.selectedIds.filter((id) => writable.some((list) => list.id === id));
    const base = sameAccount ? current : defaultTaskSync();
    deps.store.setState((state) => ({
      taskSync: {
        ...state.taskSync,
        [provider]: {
          ...base,
          enabled: sameAccount ? wasEnabled : false,
          connected: true,
          account: reply.account,
          label: reply.label,
          lists: reply.lists,
          selectedIds: sameAccount ? kept : writable.slice(0, 1).map((list) => list.id),
          error: undefined,
        },
      },
    }));
    await deps.persist();
  } catch (error) {
    patchTaskSync(deps.store, provider, { enabled: wasEnabled });
    throw error;
  }
}

/** Reloads the lists (Todoist: with its sections, through a read). */
export async function reloadLists(deps: AccountDeps, provider: TaskProvider): Promise<void> {
  const { account } = taskSyncOf(deps.store.getState(), provider);
  if (provider === 'todoist') {
    const snapshot = await deps.client.request<{ lists: RemoteList[]; sections?: RemoteSection[] }>(provider, 'read', {
      account,
    });
    patchTaskSync(deps.store, provider, { lists: snapshot.lists, sections: snapshot.sections ?? [] });
  } else {
    const reply = await deps.client.request<{ lists: RemoteList[] }>(provider, 'lists', { account });
    patchTaskSync(deps.store, provider, { lists: reply.lists });
  }
  await deps.persist();
}

/** Stops syncing and forgets the credentials; local tasks and links stay. */
export async function disconnectService(deps: AccountDeps, provider: TaskProvider): Promise<void> {
  patchTaskSync(deps.store, provider, { enabled: false });
  await deps.waitForSync();
  await deps.client.request(provider, 'disconnect', null);
  patchTaskSync(deps.store, provider, { connected: false });
  await deps.persist();
}

/** The chosen lists changed: the default list stays only while still chosen. */
export function chooseLists(store: WorkspaceStore, provider: TaskProvider, selectedIds: string[]): void {
  const settings = taskSyncOf(store.getState(), provider);
  patchTaskSync(store, provider, {
    selectedIds,
    defaultListId: selectedIds.includes(settings.defaultListId) ? settings.defaultListId : '',
  });
}
