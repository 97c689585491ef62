// The local side of a sync step, shared by the task services and Apple
// Reminders: writing an agreed value into a task, making a task from a remote
// item, removing one whose item is gone, and tagging the linked tasks with
// their service.
import { heldTaskFields, isTaskBeingEdited } from '../../workspace/editRegistry';
import { newRecordId } from '../../workspace/ids';
import type { Task } from '../../workspace/records';
import type { WorkspaceStore } from '../../workspace/store';
import { removeTask } from '../../workspace/tasks';
import { STAGE_DONE, STAGE_TODO, localDate } from '../stages';
import type { LinkRecord, RemoteItem, SyncValue } from './types';
import { itemValue, localFingerprint, localValue } from './values';

export const VALUE_FIELDS: (keyof SyncValue)[] = [
  'recurrenceRules',
  'title',
  'notes',
  'due',
  'priority',
  'completed',
  'remindAt',
];

function same(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** The task with a synced value written into it (only the given fields). */
export function withValue(
  task: Task,
  value: SyncValue,
  fields: ReadonlySet<keyof SyncValue>,
  today: string,
  openStage?: string,
): Task {
  const next: Task = { ...task };
  const set = (key: 'title' | 'notes' | 'due' | 'priority' | 'remindAt', v: unknown) => {
    if (v === null || v === undefined) delete next[key];
    else (next as Record<string, unknown>)[key] = v;
  };
  if (fields.has('title')) next.title = value.title;
  if (fields.has('notes')) set('notes', value.notes === '' ? undefined : value.notes);
  if (fields.has('due')) set('due', value.due);
  if (fields.has('priority')) set('priority', value.priority);
  if (fields.has('remindAt')) set('remindAt', value.remindAt);
  if (fields.has('recurrenceRules')) {
    if (value.recurrenceRules === undefined) delete next.recurrenceRules;
    else next.recurrenceRules = value.recurrenceRules;
  }
  if (fields.has('completed')) {
    if (value.completed) {
      next.status = 'done';
      next.doneOn = today;
      if (next.inboxStage !== undefined) next.inboxStage = STAGE_DONE;
    } else {
      next.status = next.blockId !== undefined || (next.blockIds?.length ?? 0) > 0 ? 'scheduled' : 'unscheduled';
      delete next.doneOn;
      if (next.inboxStage !== undefined)
        next.inboxStage = openStage && openStage !== STAGE_DONE ? openStage : STAGE_TODO;
    }
  }
  return next;
}

export interface RemoteValueWrite {
  taskId: string;
  /** The local value the plan was made from: fields changed since are the user's. */
  planned: SyncValue;
  /** The value both sides hold after the remote change. */
  result: SyncValue;
  /** The link's agreed value before this step, if it had one. */
  previousBaseline?: SyncValue;
  today: string;
  openStage?: string;
}

/**
 * Writes a remote value into the local task, except the fields the user changed
 * since planning and those an editor holds; for held fields the agreed value stays
 * as it was, so the next run merges them again. Gives the task as it is now and
 * the value to record as agreed, or nothing when the task is gone.
 */
export function applyRemoteValue(
  store: WorkspaceStore,
  write: RemoteValueWrite,
): { task: Task; baseline: SyncValue } | undefined {
  const task = store.getState().tasks.find((each) => each.id === write.taskId);
  if (!task) return undefined;
  const current = localValue(task);
  const held = heldTaskFields(store, task.id);
  const take = new Set<keyof SyncValue>();
  let baseline = write.result;
  for (const field of VALUE_FIELDS) {
    if (!same(current[field], write.planned[field]) || same(current[field], write.result[field])) continue;
    if (held.has(field)) baseline = { ...baseline, [field]: write.previousBaseline?.[field] ?? current[field] };
    else take.add(field);
  }
  if (take.size === 0) return { task, baseline };
  const updated = withValue(task, write.result, take, write.today, write.openStage);
  store.setState((state) => ({ tasks: state.tasks.map((each) => (each.id === task.id ? updated : each)) }));
  return { task: updated, baseline };
}

/** A new local task made from a remote item's value, tagged with its service. */
export function importedTask(input: {
  id: string;
  value: SyncValue;
  projectId: string;
  tag: string;
  now: Date;
  extra?: Partial<Task>;
}): Task {
  return withValue(
    {
      id: input.id,
      title: input.value.title,
      hours: 1,
      projectId: input.projectId,
      status: 'unscheduled',
      inboxStage: STAGE_TODO,
      origin: 'task',
      createdAt: input.now.toISOString(),
      sourceTags: [input.tag],
      ...input.extra,
    },
    input.value,
    new Set(VALUE_FIELDS),
    localDate(input.now),
  );
}

/** Adds the service's tag to every linked task that lacks it. */
export function tagLinkedTasks(store: WorkspaceStore, linkedIds: readonly string[], tag: string): void {
  const linked = new Set(linkedIds);
  store.setState((state) => {
    let changed = false;
    const tasks = state.tasks.map((task) => {
      if (!linked.has(task.id) || task.sourceTags?.includes(tag)) return task;
      changed = true;
      return { ...task, sourceTags: [...(task.sourceTags ?? []), tag] };
    });
    return changed ? { tasks } : {};
  });
}

/** Adds a task made from a remote item, in the project its list maps to unless that project is gone or archived. */
export function addImportedTask(
  store: WorkspaceStore,
  input: { item: RemoteItem; projectByList: Record<string, string>; tag: string; now: Date },
): Task {
  const projectId = input.projectByList[input.item.listId] ?? '';
  const projectExists = projectId !== '' && store.getState().projects.some((p) => p.id === projectId && !p.archived);
  const task = importedTask({
    id: newRecordId('task'),
    value: itemValue(input.item),
    projectId: projectExists ? projectId : '',
    tag: input.tag,
    now: input.now,
  });
  store.setState((state) => ({ tasks: [...state.tasks, task] }));
  return task;
}

/**
 * Removes a task whose remote item was deleted, unless the user changed it since
 * planning. Gives false when an editor holds the task: it stays, link and all,
 * and the next run decides again.
 */
export function removeDeletedTask(store: WorkspaceStore, task: Task | undefined, fingerprint: string): boolean {
  if (task && isTaskBeingEdited(store, task.id)) return false;
  if (task && localFingerprint(task) === fingerprint) removeTask(store, task.id, { preserveChildren: true });
  return true;
}

/** Makes a one-time import's task a synced one: it no longer belongs to the import. */
export function adoptImportedTask(store: WorkspaceStore, task: Task): void {
  const adopted = { ...task };
  delete adopted.oneTimeImport;
  store.setState((state) => ({ tasks: state.tasks.map((each) => (each.id === task.id ? adopted : each)) }));
}

/** The stage a task reopens in: the link's, else the task's own while it is open. */
export function openStageOf(task: Task, link: LinkRecord | undefined): string {
  return link?.openStage ?? (task.status === 'done' ? STAGE_TODO : (task.inboxStage ?? STAGE_TODO));
}

/** The reopening stage to record after a step: a done task keeps the former one. */
export function nextOpenStage(task: Task, openStage: string): string {
  return task.status === 'done' ? openStage : (task.inboxStage ?? openStage);
}
