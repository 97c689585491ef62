// Editing the workspace's tasks: each edit replaces the list and the edited
// records only, so the persistence engine sees exactly what changed. The stage
// and collection rules are the task views' (tasks/stages, tasks/collection).
import { insertAfter, topOrders } from '../tasks/collection';
import {
  STAGE_DONE,
  STAGE_IDEA,
  STAGE_TODO,
  isInboxTask,
  localDate,
  taskStage,
  tasksById,
  withStage,
} from '../tasks/stages';
import { titleTags } from '../tasks/tags';
import { newRecordId } from './ids';
import type { Block, Task } from './records';
import type { WorkspaceStore } from './store';

export { STAGE_DOING, STAGE_DONE, STAGE_IDEA, STAGE_TODO } from '../tasks/stages';

export interface NewTask {
  title: string;
  hours?: number;
  projectId?: string;
  priority?: number;
  origin?: string;
  inboxStage?: string;
  parentId?: string;
  agentSession?: unknown;
  createdAt?: string;
  collectionOrder?: number;
  notes?: string;
  due?: string;
  remindAt?: string;
  sourceTags?: string[];
}

/** Adds a task and gives its id. A new to-do goes above every other task of its collection. */
export function addTask(store: WorkspaceStore, fields: NewTask): string {
  const projectId = fields.projectId ?? '';
  const stage = fields.inboxStage ?? (projectId === '' ? STAGE_TODO : undefined);
  const origin = fields.origin ?? (stage === STAGE_IDEA ? 'idea' : projectId !== '' ? 'project' : 'task');
  const { agentSession, parentId, ...rest } = fields;
  let task: Task = {
    ...rest,
    id: newRecordId('task'),
    title: fields.title,
    hours: fields.hours ?? 0,
    projectId,
    status: 'unscheduled',
    priority: fields.priority ?? 0,
    origin,
    createdAt: fields.createdAt ?? new Date().toISOString(),
  };
  if (task.inboxStage === undefined) delete task.inboxStage;
  if (parentId !== undefined) task.parentId = parentId;
  if (agentSession !== undefined) task.agentSession = agentSession;
  if (stage !== undefined) task = withStage(task, stage);
  store.setState((state) => {
    if (stage === STAGE_TODO && task.collectionOrder === undefined) {
      task = { ...task, collectionOrder: topOrders(state.tasks, 1)[0] };
    }
    return { tasks: [...state.tasks, task] };
  });
  return task.id;
}

function replaceTask(store: WorkspaceStore, id: string, change: (task: Task) => Task): void {
  store.setState((state) => {
    const index = state.tasks.findIndex((task) => task.id === id);
    if (index < 0) return {};
    const tasks = state.tasks.slice();
    tasks[index] = change(tasks[index]);
    return { tasks };
  });
}

export function updateTask(store: WorkspaceStore, id: string, patch: Partial<Task>): void {
  replaceTask(store, id, (task) => ({ ...task, ...patch }));
}

/** Every task below a task, at any depth. */
export function descendantsOf(tasks: readonly Task[], id: string): Set<string> {
  const found = new Set<string>();
  let frontier = [id];
  while (frontier.length > 0) {
    const next: string[] = [];
    for (const task of tasks) {
      if (task.parentId !== undefined && frontier.includes(task.parentId) && !found.has(task.id) && task.id !== id) {
        found.add(task.id);
        next.push(task.id);
      }
    }
    frontier = next;
  }
  return found;
}

function hasTimeBoxes(task: Task, blocks: readonly Block[]): boolean {
  return task.blockId !== undefined || (task.blockIds?.length ?? 0) > 0 || blocks.some((b) => b.taskId === task.id);
}

/**
 * Moves a task to a stage. Only an idea without time boxes goes back to the ideas; a task
 * with subtasks takes them along (all of them to or from done, else those in the inbox).
 */
export function setInboxStage(
  store: WorkspaceStore,
  id: string,
  stage: string,
  options: { preserveParent?: boolean } = {},
): void {
  store.setState((state) => {
    const byId = tasksById(state.tasks);
    const task = byId.get(id);
    if (!task) return {};
    if (stage === STAGE_IDEA && (task.origin !== 'idea' || hasTimeBoxes(task, state.blocks))) return {};
    const parent = task.parentId === undefined ? undefined : byId.get(task.parentId);
    let target = stage;
    if (
      options.preserveParent &&
      stage === STAGE_TODO &&
      task.status === 'done' &&
      parent &&
      parent.origin === 'idea' &&
      isInboxTask(parent, state.blocks, byId)
    ) {
      target = STAGE_IDEA;
    }
    const moved = new Set([id]);
    const wasDone = task.status === 'done';
    for (const childId of descendantsOf(state.tasks, id)) {
      const child = byId.get(childId)!;
      if (target === STAGE_DONE || wasDone || isInboxTask(child, state.blocks, byId)) moved.add(childId);
    }
    const toTop = target === STAGE_TODO ? [...moved].filter((m) => taskStage(byId.get(m)!) === STAGE_IDEA) : [];
    const orders = topOrders(state.tasks, toTop.length);
    const leaveParent =
      !options.preserveParent &&
      parent !== undefined &&
      !moved.has(parent.id) &&
      isInboxTask(parent, state.blocks, byId);
    const tasks = state.tasks.map((each) => {
      if (!moved.has(each.id)) return each;
      let next = withStage(each, target);
      const top = toTop.indexOf(each.id);
      if (top >= 0) next = { ...next, collectionOrder: orders[top] };
      if (each.id === id && leaveParent && target !== STAGE_IDEA) delete next.parentId;
      return next;
    });
    return { tasks };
  });
}

/** Done becomes not done and back; a task with subtasks changes through its stage. */
export function toggleTask(store: WorkspaceStore, id: string): void {
  const { tasks } = store.getState();
  const task = tasks.find((each) => each.id === id);
  if (!task) return;
  if (tasks.some((each) => each.parentId === id)) {
    setInboxStage(store, id, task.status === 'done' ? STAGE_TODO : STAGE_DONE);
    return;
  }
  replaceTask(store, id, (each) => {
    if (each.status !== 'done') return withStage(each, STAGE_DONE);
    const stage = each.inboxStage === STAGE_DONE || each.inboxStage === undefined ? STAGE_TODO : each.inboxStage;
    return withStage(each, stage);
  });
}

/** Removes the task and its subtasks (or, with `preserveChildren`, moves its children up); their blocks stay without a task. */
export function removeTask(store: WorkspaceStore, id: string, options: { preserveChildren?: boolean } = {}): void {
  store.setState((state) => {
    const removed = state.tasks.find((task) => task.id === id);
    if (!removed) return {};
    const gone = options.preserveChildren ? new Set([id]) : new Set([id, ...descendantsOf(state.tasks, id)]);
    const blocks = state.blocks.map((block): Block => {
      if (!block.taskId || !gone.has(block.taskId)) return block;
      const unlinked = { ...block };
      delete unlinked.taskId;
      return unlinked;
    });
    const tasks = state.tasks
      .filter((task) => !gone.has(task.id))
      .map((task) => {
        if (task.parentId !== id) return task;
        const moved = { ...task };
        if (removed.parentId === undefined) delete moved.parentId;
        else moved.parentId = removed.parentId;
        return moved;
      });
    return { tasks, blocks };
  });
}

/** Writes each listed task's position in the list as its collection order. */
export function reorderTaskList(store: WorkspaceStore, ids: readonly string[]): void {
  const orderOf = new Map(ids.map((id, index) => [id, index]));
  store.setState((state) => {
    let changed = false;
    const tasks = state.tasks.map((task) => {
      const order = orderOf.get(task.id);
      if (order === undefined || task.collectionOrder === order) return task;
      changed = true;
      return { ...task, collectionOrder: order };
    });
    return changed ? { tasks } : {};
  });
}

/** Moves a task and its descendants (and their blocks) to a project ("" for none). */
export function associateTaskProject(store: WorkspaceStore, id: string, projectId: string): void {
  store.setState((state) => {
    const byId = tasksById(state.tasks);
    const task = byId.get(id);
    if (!task) return {};
    if (projectId !== '') {
      const project = state.projects.find((p) => p.id === projectId);
      if (!project || project.archived) return {};
    }
    const moved = new Set([id, ...descendantsOf(state.tasks, id)]);
    const parent = task.parentId === undefined ? undefined : byId.get(task.parentId);
    const tasks = state.tasks.map((each) => {
      if (!moved.has(each.id)) return each;
      const stage = isInboxTask(each, state.blocks, byId) ? STAGE_IDEA : (each.inboxStage ?? STAGE_TODO);
      const next: Task = { ...each, projectId, inboxStage: stage };
      if (each.id === id && parent && parent.projectId !== projectId) delete next.parentId;
      return next;
    });
    const blocks = state.blocks.map((block) => {
      if (!block.taskId || !moved.has(block.taskId) || block.projectId === projectId) return block;
      const next = { ...block };
      if (projectId === '') delete next.projectId;
      else next.projectId = projectId;
      return next;
    });
    return { tasks, blocks };
  });
}

/**
 * Moves a task before or after a target (taking its parent), or inside it as a child. Refused
 * for the same task, a target in its own subtree, or when exactly one of them is an inbox idea.
 */
export function reorderTask(
  store: WorkspaceStore,
  id: string,
  targetId: string,
  where: 'before' | 'after' | 'inside',
): void {
  const state = store.getState();
  const byId = tasksById(state.tasks);
  const task = byId.get(id);
  const target = byId.get(targetId);
  if (!task || !target || id === targetId || descendantsOf(state.tasks, id).has(targetId)) return;
  if (isInboxTask(task, state.blocks, byId) !== isInboxTask(target, state.blocks, byId)) return;
  if (task.projectId !== target.projectId) associateTaskProject(store, id, target.projectId);
  store.setState((current) => {
    const tasks = current.tasks.filter((each) => each.id !== id);
    const moving = { ...current.tasks.find((each) => each.id === id)! };
    if (where === 'inside') moving.parentId = targetId;
    else if (target.parentId === undefined) delete moving.parentId;
    else moving.parentId = target.parentId;
    const at = tasks.findIndex((each) => each.id === targetId);
    tasks.splice(where === 'before' ? at : at + 1, 0, moving);
    return { tasks };
  });
}

/** Adds an empty sibling right after a task and opens it for editing; gives its id. */
export function insertTaskAfter(store: WorkspaceStore, id: string): string | undefined {
  const state = store.getState();
  const byId = tasksById(state.tasks);
  const task = byId.get(id);
  if (!task) return undefined;
  const inInbox = isInboxTask(task, state.blocks, byId);
  const added: Task = withStage(
    {
      id: newRecordId('task'),
      title: inInbox
        ? titleTags(task.title)
            .tags.map((tag) => `#${tag}`)
            .join(' ')
        : '',
      hours: inInbox ? 1 : 0,
      projectId: task.projectId,
      status: 'unscheduled',
      priority: 0,
      origin: inInbox ? 'idea' : task.projectId !== '' ? 'project' : 'task',
      createdAt: new Date().toISOString(),
    },
    inInbox ? STAGE_IDEA : STAGE_TODO,
    localDate(),
  );
  if (task.parentId !== undefined) added.parentId = task.parentId;
  store.setState((current) => ({ tasks: insertAfter(current.tasks, id, added, inInbox), inlineTaskId: added.id }));
  return added.id;
}
