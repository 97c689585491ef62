// Planning one sync run: which local task goes with which remote item, and what to do about each.
import type { Block, Task } from '../../workspace/records';
import { isInboxTask, tasksById } from '../stages';
import { sectionAllows } from './todoistSections';
import type { LinkRecord, RemoteItem, SyncValue, TaskProvider, TaskSyncSettings } from './types';
import { itemValue, localFingerprint, localValue, mergeValues, normalizeRemote, sameValue } from './values';

export type SyncAction =
  | { type: 'forget'; taskId: string }
  | { type: 'delete-remote'; taskId: string; item: RemoteItem }
  | { type: 'delete-local'; taskId: string; fingerprint: string }
  | {
      type: 'sync';
      taskId: string;
      listId: string;
      item?: RemoteItem;
      value: SyncValue;
      /** The local value the plan was made from: fields changed since are the user's. */
      planned: SyncValue;
      fingerprint: string;
      conflicts: number;
      adoptImport?: SyncValue;
    }
  | { type: 'import'; item: RemoteItem };

export interface PlanInput {
  provider: TaskProvider;
  tasks: readonly Task[];
  blocks: readonly Block[];
  settings: TaskSyncSettings;
  /** The items the service holds now (deleted ones left out). */
  items: readonly RemoteItem[];
  importKey: (item: RemoteItem) => string;
  /** Whether a task without its own destination may go to the default list. */
  exportFilter?: (task: Task) => boolean;
  account: string;
}

/** The lists a run keeps in sync: the chosen ones that can be written. */
export function chosenLists(settings: TaskSyncSettings): Set<string> {
  const writable = new Set(settings.lists.filter((list) => list.writable).map((list) => list.id));
  return new Set(settings.selectedIds.filter((id) => writable.has(id)));
}

/** The default list for unlinked local tasks, "" when the service takes none. */
export function defaultListFor(provider: TaskProvider, settings: TaskSyncSettings): string {
  if (provider === 'google-tasks') return '';
  if (provider === 'todoist') {
    if (settings.exportProjects) return '';
    const list = settings.lists.find((each) => each.id === settings.defaultListId);
    if (list?.isInbox && settings.syncInboxUnsectioned === false) return '';
  }
  return settings.defaultListId;
}

export function planSync(input: PlanInput): SyncAction[] {
  const { provider, tasks, blocks, settings, items } = input;
  const actions: SyncAction[] = [];
  const chosen = chosenLists(settings);
  if (!settings.enabled || chosen.size === 0) return actions;

  const byId = tasksById(tasks);
  const itemsById = new Map(items.map((item) => [item.id, item]));
  const unknown = new Set(settings.unknownIds);
  // Todoist inbox items outside the chosen sections count as in no chosen list.
  const outOfSection = (item: RemoteItem) => provider === 'todoist' && !sectionAllows(settings, item, itemsById);
  const byClientId = new Map<string, RemoteItem>();
  for (const item of items) if (item.clientId && !byClientId.has(item.clientId)) byClientId.set(item.clientId, item);
  const importedByItem = new Map(
    Object.entries(settings.imported).map(([taskId, record]) => [record.reminderId, taskId]),
  );
  const used = new Set<string>();
  const planned = new Set<string>();

  const syncAction = (
    task: Task,
    listId: string,
    item: RemoteItem | undefined,
    base: SyncValue | undefined,
    conflictsWhenGone: number,
  ) => {
    const local = localValue(task);
    const fingerprint = localFingerprint(task);
    if (!item)
      return {
        type: 'sync',
        taskId: task.id,
        listId,
        value: local,
        planned: local,
        fingerprint,
        conflicts: conflictsWhenGone,
      } as const;
    const remote = normalizeRemote(provider, itemValue(item), base);
    const merged = base ? mergeValues(base, local, remote) : { value: local, conflicts: 0 };
    return {
      type: 'sync',
      taskId: task.id,
      listId: item.listId,
      item,
      value: merged.value,
      planned: local,
      fingerprint,
      conflicts: merged.conflicts,
    } as const;
  };

  for (const link of Object.values(settings.links)) {
    const linked = link.reminderId === '' ? undefined : itemsById.get(link.reminderId);
    const candidate =
      byClientId.get(link.taskId) ?? (link.externalId === undefined ? undefined : itemsById.get(link.externalId));
    const item = linked ?? candidate;
    const listId = item?.listId ?? link.listId;
    if (!chosen.has(listId) || !chosen.has(link.listId) || (item && (unknown.has(item.id) || outOfSection(item))))
      continue;
    if (item) used.add(item.id);
    const task = byId.get(link.taskId);
    if (!task && !item) actions.push({ type: 'forget', taskId: link.taskId });
    else if (!task && item) actions.push({ type: 'delete-remote', taskId: link.taskId, item });
    else if (task && !item) {
      const fingerprint = localFingerprint(task);
      const changed = !sameValue(localValue(task), link.baseline) || fingerprint !== link.localCheckpoint;
      if (link.pendingCreate || changed)
        actions.push(syncAction(task, link.listId, undefined, undefined, link.pendingCreate ? 0 : 1));
      else actions.push({ type: 'delete-local', taskId: task.id, fingerprint });
    } else if (task && item) actions.push(syncAction(task, link.listId, item, link.baseline, 0));
    planned.add(link.taskId);
  }

  for (const item of items) {
    if (used.has(item.id) || !chosen.has(item.listId) || unknown.has(item.id) || outOfSection(item)) continue;
    const clientId = item.clientId ?? undefined;
    if (item.completed && clientId !== undefined && settings.links[clientId]) continue;
    const owner = clientId === undefined ? undefined : byId.get(clientId);
    if (owner && !settings.links[owner.id] && !planned.has(owner.id)) {
      actions.push(syncAction(owner, item.listId, item, itemValue(item), 0));
      planned.add(owner.id);
      continue;
    }
    const importId = importedByItem.get(item.id) ?? input.importKey(item);
    const imported = byId.get(importId);
    if (imported && imported.oneTimeImport === true && !settings.links[importId] && !planned.has(importId)) {
      const base = settings.imported[importId]?.baseline ?? itemValue(item);
      const action = syncAction(imported, item.listId, item, base, 0);
      actions.push({ ...action, adoptImport: base });
      planned.add(importId);
      continue;
    }
    actions.push({ type: 'import', item });
  }

  const defaultList = defaultListFor(provider, settings);
  const excluded = new Set(settings.exportExcludedIds);
  const writable = new Set(settings.lists.filter((list) => list.writable).map((list) => list.id));
  for (const task of tasks) {
    if (settings.links[task.id] || planned.has(task.id) || excluded.has(task.id)) continue;
    const own = settings.exportDestinations[task.id];
    if (own && own.account !== input.account) continue;
    const destination = own ? own.listId : defaultList;
    if (!chosen.has(destination) || (own && !writable.has(destination))) continue;
    if (task.oneTimeImport === true || task.title.trim() === '') continue;
    if (!own && input.exportFilter && !input.exportFilter(task)) continue;
    if (isInboxTask(task, blocks, byId)) continue;
    actions.push(syncAction(task, destination, undefined, undefined, 0));
  }
  return actions;
}

export type { LinkRecord };
