// One-time import: copies the tasks of chosen remote lists into the workspace
// without ongoing sync, and takes them out again on undo. Each imported task is
// named after its remote item ("task-import:" + service, account, list, item),
// so an item is never imported twice; its `imported` record keeps the item's
// value, from which the two-way sync can later adopt it.
import type { Project, Task } from '../../workspace/records';
import type { WorkspaceState } from '../../workspace/state';
import type { WorkspaceStore } from '../../workspace/store';
import { topOrders } from '../collection';
import { LIST_COLOURS, importKey, listProjectId, sectionProjectId } from './engine';
import { importedTask } from './localApply';
import { isInboxList } from './plan';
import { reminderItem } from './remindersEngine';
import type { RemindersClient, TaskServiceClient } from './service';
import { isConnected, remindersSyncOf, taskSyncOf } from './settings';
import {
  SERVICE_TAGS,
  type ImportRecord,
  type ReminderRecord,
  type RemoteItem,
  type RemoteList,
  type TaskSnapshot,
  type TaskSource,
} from './types';
import { itemValue } from './values';

export const IMPORT_ERRORS = {
  notConnected: 'Task account is not connected',
  listGone: 'Task list is no longer available',
  notFull: 'Task import requires a full snapshot',
  changed: 'Task account or workspace changed during import',
  projectGone: 'Import project is no longer available',
} as const;

export interface ImportSelection {
  source: TaskSource;
  listIds: readonly string[];
  /** Todoist inboxes: the chosen sections, and whether the tasks without a section come along. */
  sectionIds?: readonly string[];
  unsectioned?: boolean;
  /** Import again the items whose earlier import was deleted locally. */
  reimportDeleted: boolean;
}

export interface ImportDeps {
  store: WorkspaceStore;
  client: TaskServiceClient;
  reminders: RemindersClient;
  persist: () => Promise<void>;
  isSwitching?: () => boolean;
  now?: () => Date;
}

/** What an import did: enough to report it and to undo it. */
export interface ImportResult {
  source: TaskSource;
  taskIds: string[];
  /** Items skipped because their earlier import was deleted locally. */
  skipped: number;
  createdProjectIds: string[];
  /** Per task, what undo compares to tell an untouched task from an edited one. */
  asImported: Record<string, string>;
}

export interface UndoResult {
  removed: number;
  kept: number;
}

interface SourceSettings {
  account: string;
  connected: boolean;
  lists: RemoteList[];
  linkedItemIds: Set<string>;
  imported: Record<string, ImportRecord>;
  projectByList: Record<string, string>;
  sections: { id: string; listId: string; title: string; deleted?: boolean }[];
}

function sourceSettings(state: Pick<WorkspaceState, 'taskSync' | 'remindersSync'>, source: TaskSource): SourceSettings {
  if (source === 'apple-reminders') {
    const settings = remindersSyncOf(state);
    return {
      account: '',
      connected: true,
      lists: settings.lists,
      linkedItemIds: new Set(Object.values(settings.links).map((link) => link.reminderId)),
      imported: settings.imported,
      projectByList: settings.projectByList,
      sections: [],
    };
  }
  const settings = taskSyncOf(state, source);
  return {
    account: settings.account ?? '',
    connected: isConnected(settings),
    lists: settings.lists,
    linkedItemIds: new Set(Object.values(settings.links).map((link) => link.reminderId)),
    imported: settings.imported,
    projectByList: settings.projectByList,
    sections: settings.sections ?? [],
  };
}

function withImported(
  state: WorkspaceState,
  source: TaskSource,
  imported: Record<string, ImportRecord>,
): Partial<WorkspaceState> {
  if (source === 'apple-reminders') return { remindersSync: { ...remindersSyncOf(state), imported } };
  return { taskSync: { ...state.taskSync, [source]: { ...taskSyncOf(state, source), imported } } };
}

/** How many earlier imports of the service were deleted locally (they are skipped unless imported again). */
export function deletedImportCount(state: WorkspaceState, source: TaskSource): number {
  const ids = new Set(state.tasks.map((task) => task.id));
  return Object.keys(sourceSettings(state, source).imported).filter((id) => !ids.has(id)).length;
}

/** What undo compares: the title, the body, the place and the links as the task was imported. */
function asImportedText(task: Task): string {
  return JSON.stringify([
    task.title,
    task.notes ?? '',
    task.document ?? null,
    task.links ?? null,
    task.location ?? null,
  ]);
}

function failure(text: string): Error {
  return new Error(text);
}

/** The project an item lands in, and the project to make for it when it is missing. */
interface Target {
  projectId: string;
  make?: Project;
}

function targetOf(source: TaskSource, settings: SourceSettings, list: RemoteList, item: RemoteItem): Target {
  if (source === 'apple-reminders' || source === 'dida') return { projectId: settings.projectByList[list.id] ?? '' };
  const colour = LIST_COLOURS[source] ?? '#2383e2';
  if (source === 'todoist' && isInboxList(list)) {
    const section = item.sectionId ? settings.sections.find((each) => each.id === item.sectionId) : undefined;
    if (!section) return { projectId: '' };
    const id = sectionProjectId(settings.account, section.id);
    return { projectId: id, make: { id, name: section.title, color: colour, weeklyGoalHours: 0 } };
  }
  const id = listProjectId(source, settings.account, list.id);
  return { projectId: id, make: { id, name: list.title, color: colour, weeklyGoalHours: 0 } };
}

function wanted(selection: ImportSelection, list: RemoteList, item: RemoteItem): boolean {
  if (selection.source !== 'todoist' || !isInboxList(list)) return true;
  if (!item.sectionId) return selection.unsectioned === true;
  return (selection.sectionIds ?? []).includes(item.sectionId);
}

async function readItems(deps: ImportDeps, selection: ImportSelection, account: string): Promise<RemoteItem[]> {
  if (selection.source === 'apple-reminders') {
    const records = await deps.reminders.request<ReminderRecord[]>('read', { listIds: selection.listIds });
    return records.map(reminderItem).filter((item): item is RemoteItem => item !== undefined);
  }
  const snapshot = await deps.client.request<TaskSnapshot>(selection.source, 'read', { account });
  if (!snapshot.full) throw failure(IMPORT_ERRORS.notFull);
  return snapshot.items.filter((item) => item.deleted !== true);
}

/** Imports the chosen lists; every check runs before the workspace changes, which it then does in one step. */
export async function runOneTimeImport(deps: ImportDeps, selection: ImportSelection): Promise<ImportResult> {
  const { store, source } = { store: deps.store, source: selection.source };
  const now = (deps.now ?? (() => new Date()))();
  if (deps.isSwitching?.()) throw failure(IMPORT_ERRORS.changed);
  const before = sourceSettings(store.getState(), source);
  const owner = store.getState().owner;
  if (!before.connected) throw failure(IMPORT_ERRORS.notConnected);
  const listsBefore = new Map(before.lists.map((list) => [list.id, list]));
  if (selection.listIds.some((id) => !listsBefore.has(id))) throw failure(IMPORT_ERRORS.listGone);

  const items = await readItems(deps, selection, before.account);

  const state = store.getState();
  const after = sourceSettings(state, source);
  if (
    deps.isSwitching?.() ||
    state.owner !== owner ||
    after.account !== before.account ||
    after.connected !== before.connected
  ) {
    throw failure(IMPORT_ERRORS.changed);
  }
  const lists = new Map(after.lists.map((list) => [list.id, list]));
  if (selection.listIds.some((id) => !lists.has(id))) throw failure(IMPORT_ERRORS.listGone);

  const chosen = new Set(selection.listIds);
  const existing = new Set(state.tasks.map((task) => task.id));
  const projects = state.projects.slice();
  const createdProjectIds: string[] = [];
  const picked: { item: RemoteItem; id: string; projectId: string }[] = [];
  let skipped = 0;
  for (const item of items) {
    const list = lists.get(item.listId);
    if (!list || !chosen.has(item.listId) || !wanted(selection, list, item)) continue;
    const id = importKey(source, after.account, item);
    if (existing.has(id) || after.linkedItemIds.has(item.id)) continue;
    if (after.imported[id] && !selection.reimportDeleted) {
      skipped += 1;
      continue;
    }
    const target = targetOf(source, after, list, item);
    if (target.projectId !== '') {
      const project = projects.find((each) => each.id === target.projectId);
      if (!project && target.make) {
        projects.push(target.make);
        createdProjectIds.push(target.make.id);
      } else if (!project || project.archived) {
        throw failure(IMPORT_ERRORS.projectGone);
      }
    }
    picked.push({ item, id, projectId: target.projectId });
  }

  const tag = SERVICE_TAGS[source];
  const taskIdOfItem = new Map(picked.map(({ item, id }) => [item.id, id]));
  const open = picked.filter(({ item }) => !item.completed);
  const orders = topOrders(state.tasks, open.length);
  const newTasks: Task[] = picked.map(({ item, id, projectId }) => {
    const value = itemValue(item);
    const order = open.findIndex((each) => each.id === id);
    return importedTask({
      id,
      value,
      projectId,
      tag,
      now,
      extra: { oneTimeImport: true, ...(order >= 0 ? { collectionOrder: orders[order] } : {}) },
    });
  });
  // A task whose item's parent came along into the same project becomes that task's child.
  const byId = new Map(newTasks.map((task) => [task.id, task]));
  for (const { item, id } of picked) {
    const parentId = item.parentId ? taskIdOfItem.get(item.parentId) : undefined;
    const task = byId.get(id)!;
    const parent = parentId ? byId.get(parentId) : undefined;
    if (!parent || parent.projectId !== task.projectId || formsCycle(byId, id, parent.id)) continue;
    task.parentId = parent.id;
  }

  const imported = { ...after.imported };
  for (const { item, id } of picked)
    imported[id] = { reminderId: item.id, listId: item.listId, baseline: itemValue(item) };
  store.setState((current) => ({
    tasks: [...current.tasks, ...newTasks],
    projects,
    ...withImported(current, source, imported),
  }));
  await deps.persist();
  return {
    source,
    taskIds: newTasks.map((task) => task.id),
    skipped,
    createdProjectIds,
    asImported: Object.fromEntries(newTasks.map((task) => [task.id, asImportedText(task)])),
  };
}

function formsCycle(byId: ReadonlyMap<string, Task>, childId: string, parentId: string): boolean {
  const seen = new Set<string>();
  for (let walk: string | undefined = parentId; walk !== undefined; walk = byId.get(walk)?.parentId) {
    if (walk === childId || seen.has(walk)) return true;
    seen.add(walk);
  }
  return false;
}

/**
 * Takes an import back: the tasks that are still one-time imports and untouched go,
 * their children move up to the nearest remaining ancestor, and the projects the
 * import made go unless something still uses them. Edited tasks stay.
 */
export async function undoOneTimeImport(
  deps: Pick<ImportDeps, 'store' | 'persist'>,
  result: ImportResult,
): Promise<UndoResult> {
  const { store } = deps;
  const state = store.getState();
  const byId = new Map(state.tasks.map((task) => [task.id, task]));
  const removed = new Set(
    result.taskIds.filter((id) => {
      const task = byId.get(id);
      return task !== undefined && task.oneTimeImport === true && asImportedText(task) === result.asImported[id];
    }),
  );
  const kept = result.taskIds.filter((id) => byId.has(id) && !removed.has(id)).length;
  const remainingParent = (parentId: string | undefined): string | undefined => {
    const seen = new Set<string>();
    let walk = parentId;
    while (walk !== undefined && removed.has(walk) && !seen.has(walk)) {
      seen.add(walk);
      walk = byId.get(walk)?.parentId;
    }
    return walk !== undefined && removed.has(walk) ? undefined : walk;
  };
  const tasks = state.tasks
    .filter((task) => !removed.has(task.id))
    .map((task) => {
      if (task.parentId === undefined || !removed.has(task.parentId)) return task;
      const moved = { ...task };
      const parentId = remainingParent(task.parentId);
      if (parentId === undefined) delete moved.parentId;
      else moved.parentId = parentId;
      return moved;
    });
  const used = new Set([...tasks.map((task) => task.projectId), ...state.blocks.map((block) => block.projectId ?? '')]);
  const dropped = new Set(result.createdProjectIds.filter((id) => !used.has(id)));
  const settings = sourceSettings(state, result.source);
  const imported = { ...settings.imported };
  for (const id of result.taskIds) if (removed.has(id) || !byId.has(id)) delete imported[id];
  store.setState((current) => ({
    tasks,
    projects: current.projects.filter((project) => !dropped.has(project.id)),
    ...withImported(current, result.source, imported),
  }));
  await deps.persist();
  return { removed: removed.size, kept };
}
