// What the accounts dialog does with Apple Reminders: ask for access, connect
// (which lists there are) and choose the lists that sync.
import { failureText } from '../../workspace/failures';
import type { WorkspaceStore } from '../../workspace/store';
import type { RemindersClient } from '../sync/service';
import { patchRemindersSync, remindersSyncOf } from '../sync/settings';
import type { RemoteList } from '../sync/types';

export interface RemindersStatus {
  available: boolean;
  denied: boolean;
}

export async function remindersStatus(reminders: RemindersClient): Promise<RemindersStatus> {
  const reply = await reminders.request<Partial<RemindersStatus>>('status', null);
  return { available: reply.available === true, denied: reply.denied === true };
}

/**
 * Connects: the lists are stored; the chosen ones stay where still present and writable
 * (on a first connection the first writable list is chosen), and the default list stays
 * while chosen, else it is the first chosen one. A failure is stored and thrown.
 */
export async function connectReminders(
  store: WorkspaceStore,
  reminders: RemindersClient,
  persist: () => Promise<void>,
): Promise<RemoteList[]> {
  const before = remindersSyncOf(store.getState());
  try {
    const reply = await reminders.request<{ lists: RemoteList[] }>('connect', null);
    const writable = reply.lists.filter((list) => list.writable).map((list) => list.id);
    const firstConnection = before.lists.length === 0;
    const selectedIds = firstConnection
      ? writable.slice(0, 1)
      : before.selectedIds.filter((id) => writable.includes(id));
    patchRemindersSync(store, {
      lists: reply.lists,
      selectedIds,
      defaultListId: selectedIds.includes(before.defaultListId) ? before.defaultListId : (selectedIds[0] ?? ''),
      error: undefined,
    });
    await persist();
    return reply.lists;
  } catch (error) {
    patchRemindersSync(store, { error: failureText(error) });
    await persist().catch(() => undefined);
    throw error;
  }
}

/** The chosen lists changed: the default list stays while chosen, else it is the first chosen one. */
export function chooseRemindersLists(store: WorkspaceStore, selectedIds: string[]): void {
  const { defaultListId } = remindersSyncOf(store.getState());
  patchRemindersSync(store, {
    selectedIds,
    defaultListId: selectedIds.includes(defaultListId) ? defaultListId : (selectedIds[0] ?? ''),
  });
}
