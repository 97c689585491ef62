// Where a dragged project would land on the project column: bands of a row
// decide before / inside / after; a project never lands in its own subtree.
import { projectDescendants, type ProjectDrop } from '../../workspace/projects';
import type { Project } from '../../workspace/records';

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
