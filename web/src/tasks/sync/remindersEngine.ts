// One sync run of Apple Reminders: the plan of the task services, read from the
// chosen lists, with tasks tagged #AppleReminders as the ones that export. The
// reminders store has no versions, cache or operation ids: a save is skipped
// when the reminder already holds the value, and a changed field is written
// only where it differs from what was read (`previousFields`).
import { failureText } from '../../workspace/failures';
import type { Task } from '../../workspace/records';
import type { WorkspaceStore } from '../../workspace/store';
import { STAGE_TODO, localDate } from '../stages';
import { taskTags } from '../tags';
import { importKey } from './engine';
import {
  addImportedTask,
  adoptImportedTask,
  applyRemoteValue,
  nextOpenStage,
  openStageOf,
  removeDeletedTask,
  tagLinkedTasks,
} from './localApply';
import { chosenLists, planSync, type SyncAction } from './plan';
import type { RemindersClient } from './service';
import { asTaskSync, patchRemindersSync, remindersSettingsKey, remindersSyncOf } from './settings';
import { SERVICE_TAGS, type LinkRecord, type ReminderRecord, type RemoteItem, type SyncValue } from './types';
import { fieldsOf, itemValue, localFingerprint, sameValue } from './values';

export const REMINDERS_TAG = SERVICE_TAGS['apple-reminders'];

export interface RemindersSyncDeps {
  store: WorkspaceStore;
  reminders: RemindersClient;
  persist: () => Promise<void>;
  now?: () => Date;
}

class SettingsChanged extends Error {}

/** A reminder in the shape the planner takes (reminders carry no version). */
export function reminderItem(record: ReminderRecord): RemoteItem | undefined {
  if (record.listId === null || record.listId === undefined) return undefined;
  return {
    id: record.id,
    listId: record.listId,
    title: record.title,
    notes: record.notes ?? '',
    due: record.due,
    priority: record.priority ?? 0,
    completed: record.completed,
    remindAt: record.remindAt,
    clientId: record.clientId,
    externalId: record.externalId ?? null,
    recurrenceRules: record.recurrenceRules ?? [],
    version: '',
  };
}

/** Whether a task asks to go to Apple Reminders: the tag in its title or among its service tags. */
export function carriesRemindersTag(task: Task): boolean {
  return taskTags(task).includes(REMINDERS_TAG);
}

/** The value's fields as "save" takes them, with the repeat rules only where a side has some. */
function saveFields(value: SyncValue): Record<string, unknown> {
  const fields: Record<string, unknown> = { ...fieldsOf(value) };
  if (value.recurrenceRules !== undefined) fields.recurrenceRules = value.recurrenceRules;
  return fields;
}

export async function syncAppleRemindersOnce(deps: RemindersSyncDeps): Promise<void> {
  const { store, reminders } = deps;
  const now = deps.now ?? (() => new Date());
  const start = remindersSyncOf(store.getState());
  if (!start.enabled || chosenLists(asTaskSync(start)).size === 0) return;
  const key = remindersSettingsKey(start);
  const settings = () => remindersSyncOf(store.getState());
  const check = () => {
    if (remindersSettingsKey(settings()) !== key) throw new SettingsChanged();
  };
  const taskOf = (id: string) => store.getState().tasks.find((task) => task.id === id);
  const setLinks = (change: (links: Record<string, LinkRecord>) => void) => {
    const links = { ...settings().links };
    change(links);
    patchRemindersSync(store, { links });
  };
  let conflicts = 0;

  try {
    const listIds = start.selectedIds;
    const records = await reminders.request<ReminderRecord[]>('read', { listIds });
    check();
    const items = records.map(reminderItem).filter((item): item is RemoteItem => item !== undefined);
    const state = store.getState();
    const actions = planSync({
      provider: 'apple-reminders',
      tasks: state.tasks,
      blocks: state.blocks,
      settings: asTaskSync(settings()),
      items,
      importKey: (item) => importKey('apple-reminders', '', item),
      exportFilter: carriesRemindersTag,
      account: '',
    });
    for (const action of actions) {
      const before = store.getState();
      await carryOut(action);
      check();
      if (store.getState() !== before) await deps.persist();
      check();
    }
    tagLinkedTasks(store, Object.keys(settings().links), REMINDERS_TAG);
    patchRemindersSync(store, {
      error: undefined,
      conflicts: settings().conflicts + conflicts,
      lastSyncedAt: now().toISOString(),
    });
    await deps.persist();
  } catch (error) {
    if (error instanceof SettingsChanged) return;
    if (remindersSettingsKey(settings()) === key) {
      patchRemindersSync(store, { error: failureText(error), conflicts: settings().conflicts + conflicts });
      await deps.persist().catch(() => undefined);
    }
  }

  async function carryOut(action: SyncAction) {
    const today = localDate(now());
    switch (action.type) {
      case 'forget':
        setLinks((links) => delete links[action.taskId]);
        return;
      case 'delete-local':
        if (removeDeletedTask(store, taskOf(action.taskId), action.fingerprint))
          setLinks((links) => delete links[action.taskId]);
        return;
      case 'delete-remote': {
        if (taskOf(action.taskId)) return;
        await reminders.request('delete', { id: action.item.id, listIds: settings().selectedIds });
        check();
        setLinks((links) => delete links[action.taskId]);
        return;
      }
      case 'import': {
        const { item } = action;
        const task = addImportedTask(store, {
          item,
          projectByList: settings().projectByList,
          tag: REMINDERS_TAG,
          now: now(),
        });
        setLinks((links) => {
          links[task.id] = {
            taskId: task.id,
            reminderId: item.id,
            ...(item.externalId ? { externalId: item.externalId } : {}),
            listId: item.listId,
            baseline: itemValue(item),
            localCheckpoint: localFingerprint(task),
            openStage: STAGE_TODO,
          };
        });
        return;
      }
      case 'sync':
        await carryOutSync(action, today);
        return;
    }
  }

  async function carryOutSync(action: Extract<SyncAction, { type: 'sync' }>, today: string) {
    const task = taskOf(action.taskId);
    if (!task || localFingerprint(task) !== action.fingerprint) return;
    const previousLink = settings().links[task.id];
    if (action.adoptImport) {
      const imported = { ...settings().imported };
      delete imported[task.id];
      patchRemindersSync(store, { imported });
      adoptImportedTask(store, task);
    }
    const openStage = openStageOf(task, previousLink);
    let item = action.item;
    let result = action.value;
    if (!item || !sameValue(itemValue(item), action.value)) {
      const payload: Record<string, unknown> = {
        clientId: task.id,
        listId: item?.listId ?? action.listId,
        listIds: settings().selectedIds,
        ...saveFields(action.value),
        previousFields: item ? saveFields(itemValue(item)) : null,
      };
      if (item) payload.id = item.id;
      const saved = await reminders.request<ReminderRecord>('save', payload);
      check();
      item = reminderItem(saved) ?? { ...(item as RemoteItem), id: saved.id };
      result = itemValue(item);
    }
    const applied = applyRemoteValue(store, {
      taskId: task.id,
      planned: action.planned,
      result,
      previousBaseline: previousLink?.baseline,
      today,
      openStage,
    });
    if (!applied) return;
    const linked = item;
    setLinks((links) => {
      links[task.id] = {
        taskId: task.id,
        reminderId: linked.id,
        ...(linked.externalId ? { externalId: linked.externalId } : {}),
        listId: linked.listId,
        baseline: applied.baseline,
        localCheckpoint: localFingerprint(applied.task),
        openStage: nextOpenStage(applied.task, openStage),
      };
    });
    conflicts += action.conflicts;
  }
}
