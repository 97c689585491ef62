// Editing the workspace's tasks: each edit replaces the list and the edited
// records only, so the persistence engine sees exactly what changed.
import { newRecordId } from './ids';
import type { Block, Task } from './records';
import type { WorkspaceStore } from './store';

export const STAGE_TODO = '待办';
export const STAGE_DOING = '进行中';
export const STAGE_DONE = '已完成';
export const STAGE_IDEA = '想法';

export interface NewTask {
  title: string;
  hours?: number;
  projectId?: string;
  priority?: number;
  origin?: string;
  inboxStage?: string;
  parentId?: string;
  agentSession?: unknown;
}

function localDate(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** A stage's effect on the status: the done stage completes, the others reopen a done task. */
function withStage(task: Task, stage: string): Task {
  if (stage === STAGE_DONE) return { ...task, inboxStage: stage, status: 'done', doneOn: task.doneOn ?? localDate() };
  if (task.status === 'done') {
    const reopened: Task = { ...task, inboxStage: stage, status: 'unscheduled' };
    delete reopened.doneOn;
    return reopened;
  }
  return { ...task, inboxStage: stage };
}

/** Adds a task and gives its id. */
export function addTask(store: WorkspaceStore, fields: NewTask): string {
  const projectId = fields.projectId ?? '';
  const stage = fields.inboxStage ?? (projectId === '' ? STAGE_TODO : undefined);
  const origin = fields.origin ?? (stage === STAGE_IDEA ? 'idea' : projectId !== '' ? 'project' : 'task');
  let task: Task = {
    id: newRecordId('task'),
    title: fields.title,
    hours: fields.hours ?? 0,
    projectId,
    status: 'unscheduled',
    priority: fields.priority ?? 0,
    origin,
  };
  if (fields.parentId !== undefined) task.parentId = fields.parentId;
  if (fields.agentSession !== undefined) task.agentSession = fields.agentSession;
  if (stage !== undefined) task = withStage(task, stage);
  store.setState((state) => ({ tasks: [...state.tasks, task] }));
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

export function setInboxStage(store: WorkspaceStore, id: string, stage: string): void {
  replaceTask(store, id, (task) => withStage(task, stage));
}

/** Done becomes not done and back; a task with sub-tasks changes through its stage. */
export function toggleTask(store: WorkspaceStore, id: string): void {
  replaceTask(store, id, (task) => withStage(task, task.status === 'done' ? STAGE_TODO : STAGE_DONE));
}

/** Removes the task with its sub-tasks and unlinks their blocks. */
export function removeTask(store: WorkspaceStore, id: string): void {
  store.setState((state) => {
    const gone = new Set([id]);
    for (const task of state.tasks) if (task.parentId === id) gone.add(task.id);
    if (!state.tasks.some((task) => gone.has(task.id))) return {};
    const blocks = state.blocks.map((block): Block => {
      if (!block.taskId || !gone.has(block.taskId)) return block;
      const unlinked = { ...block };
      delete unlinked.taskId;
      return unlinked;
    });
    return { tasks: state.tasks.filter((task) => !gone.has(task.id)), blocks };
  });
}
