// Moving tasks between stages from the task views: ideas only for tasks that
// came from an idea, whose time boxes go first.
import { removeBlock } from '../../workspace/blocks';
import type { WorkspaceStore } from '../../workspace/store';
import { setInboxStage } from '../../workspace/tasks';
import { STAGE_IDEA, isInboxTask, tasksById } from '../stages';
import { stripTags } from '../capture';
import { tasksText } from '../texts';

export interface StageChangeResult {
  /** Messages for the user (at most one each). */
  messages: string[];
}

/** Changes the stage of several tasks; tasks that may not become ideas are left and named once. */
export function changeStages(store: WorkspaceStore, ids: readonly string[], stage: string): StageChangeResult {
  const messages: string[] = [];
  const state = store.getState();
  const byId = tasksById(state.tasks);
  let refused = false;
  for (const id of ids) {
    const task = byId.get(id);
    if (!task) continue;
    if (stage === STAGE_IDEA) {
      if (task.origin !== 'idea') {
        refused = true;
        continue;
      }
      for (const block of store.getState().blocks.filter((b) => b.taskId === id)) removeBlock(store, block.id);
      if (task.blockId || (task.blockIds?.length ?? 0) > 0) {
        store.setState((s) => ({
          tasks: s.tasks.map((t) => {
            if (t.id !== id) return t;
            const next = { ...t };
            delete next.blockId;
            delete next.blockIds;
            return next;
          }),
        }));
      }
    }
    const wasIdea = isInboxTask(task, state.blocks, byId);
    setInboxStage(store, id, stage);
    const after = store.getState();
    const now = tasksById(after.tasks).get(id);
    if (ids.length === 1 && wasIdea && now && !isInboxTask(now, after.blocks, tasksById(after.tasks))) {
      messages.push(tasksText('moved_to_list', { title: stripTags(now.title) }));
    }
  }
  if (refused) messages.unshift(tasksText('idea_only'));
  return { messages };
}
