// Re-importing iCloud from scratch: everything this workspace holds about
// iCloud events goes, then the events come back from iCloud. Never while a
// write to a calendar is on its way, since its result would be lost.
import type { Task } from '../workspace/records';
import type { WorkspaceState } from '../workspace/state';
import type { WorkspaceStore } from '../workspace/store';
import { isCalendarBound } from './boundBlock';

/** A task made only to carry a block's title; it goes with the block when it holds nothing of its own. */
export interface BlockTask extends Task {
  autoCreatedForBlockId?: string;
}

const isAppleBound = (block: WorkspaceState['blocks'][number]) =>
  isCalendarBound(block) && block.calendarProvider === 'apple';

/** A calendar write runs, or an iCloud-bound block waits for its write. */
export function appleReimportBlocked(state: WorkspaceState): boolean {
  return (
    state.calendarWrites > 0 || state.blocks.some((block) => isAppleBound(block) && block.remoteSync === 'pending')
  );
}

function ownsNothingElse(task: BlockTask, blockId: string, tasks: readonly Task[]): boolean {
  const others = (task.blockIds ?? []).filter((id) => id !== blockId);
  return (
    task.autoCreatedForBlockId === blockId &&
    (task.notes ?? '').trim() === '' &&
    others.length === 0 &&
    (task.blockId === undefined || task.blockId === blockId) &&
    task.noteSource === undefined &&
    !tasks.some((other) => other.parentId === task.id)
  );
}

/** Removes every iCloud-bound block, the tasks made only for them, and the other tasks' links to them. */
export function removeAppleBlocks(store: WorkspaceStore): void {
  store.setState((state) => {
    const removed = new Set(state.blocks.filter(isAppleBound).map((block) => block.id));
    if (removed.size === 0) return {};
    const dropped = new Set(
      state.tasks
        .filter((task) => {
          const blockId = (task as BlockTask).autoCreatedForBlockId;
          return blockId !== undefined && removed.has(blockId) && ownsNothingElse(task, blockId, state.tasks);
        })
        .map((task) => task.id),
    );
    const tasks = state.tasks
      .filter((task) => !dropped.has(task.id))
      .map((task) => {
        const linked = task.blockId !== undefined && removed.has(task.blockId);
        const many = task.blockIds?.some((id) => removed.has(id)) ?? false;
        if (!linked && !many) return task;
        const next = { ...task };
        if (linked) delete next.blockId;
        if (many) next.blockIds = task.blockIds!.filter((id) => !removed.has(id));
        return next;
      });
    return { blocks: state.blocks.filter((block) => !removed.has(block.id)), tasks };
  });
}
