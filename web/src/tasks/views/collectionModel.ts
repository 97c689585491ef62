// What the inbox, the task list and the kanban board show: filters, order and groups.
import type { Block, Task } from '../../workspace/records';
import { sortedInCollection } from '../collection';
import {
  BOARD_STAGES,
  STAGE_DOING,
  STAGE_DONE,
  isInboxTask,
  taskListTasks,
  taskSource,
  taskStage,
  tasksById,
} from '../stages';
import { taskTags } from '../tags';

export type Collection = 'inbox' | 'tasks';
export type CollectionMode = 'list' | 'kanban';
export type StatusFilter = 'open' | 'doing' | 'done' | 'all';

export const STATUS_FILTER_KEY = 'zarp:task-status-filter';

export function readStatusFilter(storage: Pick<Storage, 'getItem'> | undefined): StatusFilter {
  const stored = storage?.getItem(STATUS_FILTER_KEY);
  return stored === 'doing' || stored === 'done' || stored === 'all' ? stored : 'open';
}

export function passesStatus(task: Task, filter: StatusFilter): boolean {
  const stage = taskStage(task);
  if (filter === 'open') return stage !== STAGE_DONE;
  if (filter === 'doing') return stage === STAGE_DOING;
  if (filter === 'done') return stage === STAGE_DONE;
  return true;
}

export function passesTags(task: Task, tagFilter: readonly string[]): boolean {
  if (tagFilter.length === 0) return true;
  const tags = taskTags(task);
  return tagFilter.some((entry) => (entry === 'untagged' ? tags.length === 0 : tags.includes(entry.slice(4))));
}

export interface CollectionInput {
  collection: Collection;
  mode: CollectionMode;
  tasks: readonly Task[];
  blocks: readonly Block[];
  linkedProjectId?: string;
  sourceFilter: string;
  tagFilter: readonly string[];
  statusFilter: StatusFilter;
  /** The task open in an inline editor stays shown. */
  editingId?: string;
}

/** The tasks of the collection before filters, in collection order. */
export function collectionTasks(
  input: Pick<CollectionInput, 'collection' | 'mode' | 'tasks' | 'blocks' | 'linkedProjectId' | 'editingId'>,
): Task[] {
  const { tasks, blocks } = input;
  let shown: Task[];
  if (input.collection === 'inbox') {
    const byId = tasksById(tasks);
    shown = tasks.filter(
      (task) =>
        isInboxTask(task, blocks, byId) &&
        (input.linkedProjectId === undefined || task.projectId === input.linkedProjectId),
    );
  } else if (input.mode === 'list') shown = taskListTasks(tasks, blocks);
  else shown = [...tasks];
  if (input.editingId && !shown.some((task) => task.id === input.editingId)) {
    const editing = tasks.find((task) => task.id === input.editingId);
    if (editing) shown.push(editing);
  }
  return sortedInCollection(shown, input.collection === 'inbox');
}

/** The tasks that pass the source, tag and (in the task list) status filters. */
export function filteredTasks(input: CollectionInput): Task[] {
  return collectionTasks(input).filter(
    (task) =>
      (input.sourceFilter === 'all' || taskSource(task, input.blocks) === input.sourceFilter) &&
      passesTags(task, input.tagFilter) &&
      (input.mode === 'kanban' || input.collection === 'inbox' || passesStatus(task, input.statusFilter)),
  );
}

export function kanbanColumns(tasks: readonly Task[]): Map<string, Task[]> {
  const columns = new Map<string, Task[]>(BOARD_STAGES.map((stage) => [stage, []]));
  for (const task of tasks) columns.get(taskStage(task))!.push(task);
  return columns;
}

/** Tags of the shown tasks, by locale comparison. */
export function shownTags(tasks: readonly Task[]): string[] {
  const tags = new Set<string>();
  for (const task of tasks) for (const tag of taskTags(task)) tags.add(tag);
  return [...tags].sort((a, b) => a.localeCompare(b));
}
