// Stages of a task and what they mean for its status and for the ideas inbox.
import type { Block, Task } from '../workspace/records';

export const STAGE_IDEA = '想法';
export const STAGE_TODO = '待办';
export const STAGE_DOING = '进行中';
export const STAGE_DONE = '已完成';

export const TASK_STAGES = [STAGE_TODO, STAGE_DOING, STAGE_DONE] as const;
export const BOARD_STAGES = [STAGE_IDEA, STAGE_TODO, STAGE_DOING, STAGE_DONE] as const;

export function localDate(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function taskStage(task: Pick<Task, 'status' | 'inboxStage'>): string {
  if (task.status === 'done') return STAGE_DONE;
  if (task.inboxStage === STAGE_TODO || task.inboxStage === STAGE_DOING) return task.inboxStage;
  if (task.inboxStage === STAGE_DONE) return STAGE_TODO;
  return STAGE_IDEA;
}

export function nextTaskStage(stage: string): string {
  const index = TASK_STAGES.indexOf(stage as (typeof TASK_STAGES)[number]);
  return TASK_STAGES[(index + 1) % TASK_STAGES.length];
}

function hasTimeBoxes(task: Task): boolean {
  return task.blockId !== undefined || (task.blockIds?.length ?? 0) > 0;
}

/** The task at a stage: done sets the completion day, any other stage reopens it. */
export function withStage(task: Task, stage: string, today: string = localDate()): Task {
  if (stage === STAGE_DONE) return { ...task, inboxStage: stage, status: 'done', doneOn: task.doneOn ?? today };
  const next: Task = { ...task, inboxStage: stage, status: hasTimeBoxes(task) ? 'scheduled' : 'unscheduled' };
  delete next.doneOn;
  return next;
}

const firstBoxMemory = new WeakMap<readonly Block[], Map<string, Block>>();

/** Each task's earliest confirmed time box (by date, then start), worked out once per block list. */
export function firstConfirmedBoxes(blocks: readonly Block[]): Map<string, Block> {
  let boxes = firstBoxMemory.get(blocks);
  if (boxes) return boxes;
  boxes = new Map();
  for (const block of blocks) {
    if (!block.taskId || block.status !== 'confirmed') continue;
    const known = boxes.get(block.taskId);
    if (!known || block.date < known.date || (block.date === known.date && block.startMin < known.startMin)) {
      boxes.set(block.taskId, block);
    }
  }
  firstBoxMemory.set(blocks, boxes);
  return boxes;
}

function unscheduledAndUnboxed(task: Task, boxes: Map<string, Block>): boolean {
  return task.noteSource === undefined && !hasTimeBoxes(task) && !boxes.has(task.id);
}

function passesInboxBase(task: Task, boxes: Map<string, Block>): boolean {
  return (
    (task.projectId === '' || task.inboxStage === STAGE_IDEA) &&
    task.status === 'unscheduled' &&
    unscheduledAndUnboxed(task, boxes) &&
    taskStage(task) === STAGE_IDEA
  );
}

/** Whether a task sits in the ideas inbox; a subtask follows its top-most ancestor. */
export function isInboxTask(task: Task, blocks: readonly Block[], byId: ReadonlyMap<string, Task>): boolean {
  const boxes = firstConfirmedBoxes(blocks);
  if (passesInboxBase(task, boxes)) return true;
  if (task.parentId === undefined || !unscheduledAndUnboxed(task, boxes)) return false;
  const seen = new Set([task.id]);
  let root = task;
  while (root.parentId !== undefined) {
    const parent = byId.get(root.parentId);
    if (!parent || seen.has(parent.id)) return false;
    seen.add(parent.id);
    root = parent;
  }
  return passesInboxBase(root, boxes);
}

export function tasksById(tasks: readonly Task[]): Map<string, Task> {
  return new Map(tasks.map((task) => [task.id, task]));
}

const shownCopies = new WeakMap<Task, Task>();

/** The task list: every task outside the inbox at its stage, ideas shown as to-dos. Same input, same objects. */
export function taskListTasks(tasks: readonly Task[], blocks: readonly Block[]): Task[] {
  const byId = tasksById(tasks);
  const shown: Task[] = [];
  for (const task of tasks) {
    if (isInboxTask(task, blocks, byId)) continue;
    const stage = taskStage(task);
    const shownStage = stage === STAGE_IDEA ? STAGE_TODO : stage;
    if (task.inboxStage === shownStage) {
      shown.push(task);
      continue;
    }
    let copy = shownCopies.get(task);
    if (!copy || copy.inboxStage !== shownStage) {
      copy = { ...task, inboxStage: shownStage };
      shownCopies.set(task, copy);
    }
    shown.push(copy);
  }
  return shown;
}

/** Which source a task counts under: "note", "project:<id>", "calendar" or "none". */
export function taskSource(task: Task, blocks: readonly Block[]): string {
  if (task.noteSource !== undefined || task.origin === 'note') return 'note';
  if (task.projectId !== '') return `project:${task.projectId}`;
  if (hasTimeBoxes(task) || firstConfirmedBoxes(blocks).has(task.id)) return 'calendar';
  return 'none';
}
