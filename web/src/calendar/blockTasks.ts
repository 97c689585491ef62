// The task behind a block: one made on demand when a block is opened as a full
// page, and dropped again when the block is linked to another task while it
// holds nothing of its own.
import { parse } from '../tasks/capture';
import type { WorkspaceStore } from '../workspace/store';
import { STAGE_TODO, addTask, removeTask, updateTask } from '../workspace/tasks';
import type { BlockTask } from './appleReimport';
import type { EditorForm } from './editorForm';

type BlockShape = Pick<EditorForm, 'title' | 'allDay' | 'startMin' | 'endMin'>;

/** Title (the typed title read as a quick capture, else as typed, else `fallback`) and hours of a block's task. */
export function blockTaskFields(form: BlockShape, fallback: string): { title: string; hours: number } {
  const title = parse(form.title).title.trim() || form.title.trim() || fallback;
  const hours = form.allDay ? 1 : Math.max(0.25, (form.endMin - form.startMin) / 60);
  return { title, hours };
}

/** Adds a to-do for the block, marked as made for it and linked to it; gives its id. */
export function createTaskForBlock(
  store: WorkspaceStore,
  blockId: string,
  form: BlockShape & Pick<EditorForm, 'projectId'>,
  fallbackTitle: string,
): string {
  const id = addTask(store, {
    ...blockTaskFields(form, fallbackTitle),
    inboxStage: STAGE_TODO,
    ...(form.projectId ? { projectId: form.projectId } : {}),
  });
  const marks: Partial<BlockTask> = { blockId, autoCreatedForBlockId: blockId, status: 'scheduled' };
  updateTask(store, id, marks);
  return id;
}

/**
 * Another task linked to the block: the task made automatically for it goes
 * when it has no notes (its subtasks stay, one level up).
 */
export function dropReplacedBlockTask(
  store: WorkspaceStore,
  blockId: string,
  previousTaskId: string | null | undefined,
  nextTaskId: string | null | undefined,
): void {
  if (!previousTaskId || !nextTaskId || previousTaskId === nextTaskId) return;
  const task: BlockTask | undefined = store.getState().tasks.find((each) => each.id === previousTaskId);
  if (!task || task.autoCreatedForBlockId !== blockId || (task.notes ?? '').trim() !== '') return;
  removeTask(store, previousTaskId, { preserveChildren: true });
}
