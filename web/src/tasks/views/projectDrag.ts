// Where a dragged project (on the project column) or task (on a project's task tree) would
// land: bands of a row decide before / inside / after; nothing lands in its own subtree.
import { projectDescendants, type ProjectDrop } from '../../workspace/projects';
import type { Project, Task } from '../../workspace/records';
import { descendantsOf } from '../../workspace/tasks';

export const PROJECT_DRAG_THRESHOLD = 4;
const BAND_MIN_PX = 8;
const BAND_SHARE = 0.28;

export interface ProjectDropTarget {
  targetId: string | null;
  where: ProjectDrop;
}

/** The drop on a row, from the pointer's height within it; null for the dragged project or one of its descendants. */
export function projectRowDrop(
  projects: readonly Project[],
  draggedId: string,
  targetId: string,
  row: { top: number; height: number },
  pointerY: number,
): ProjectDropTarget | null {
  if (targetId === draggedId || targetId === '' || projectDescendants(projects, draggedId).has(targetId)) return null;
  const band = Math.max(BAND_MIN_PX, row.height * BAND_SHARE);
  const offset = pointerY - row.top;
  const where: ProjectDrop = offset < band ? 'before' : offset > row.height - band ? 'after' : 'inside';
  return { targetId, where };
}

export const TASK_DRAG_THRESHOLD = 5;
const TASK_BAND_MIN_PX = 7;
const TASK_BAND_SHARE = 0.3;

export interface TaskDropTarget {
  targetId: string;
  where: 'before' | 'inside' | 'after';
}

/** The drop on a task row, from the pointer's height within it; null for the dragged task or one of its descendants. */
export function taskRowDrop(
  tasks: readonly Task[],
  draggedId: string,
  targetId: string,
  row: { top: number; height: number },
  pointerY: number,
): TaskDropTarget | null {
  if (targetId === draggedId || descendantsOf(tasks, draggedId).has(targetId)) return null;
  const band = Math.max(TASK_BAND_MIN_PX, row.height * TASK_BAND_SHARE);
  const offset = pointerY - row.top;
  return { targetId, where: offset < band ? 'before' : offset > row.height - band ? 'after' : 'inside' };
}
