// Tasks as the rest of the workspace implies them: the tasks that stand for
// to-do lines of daily pages, and each task's scheduling state from the
// confirmed timeboxes that name it.
import type { ItemSet } from './itemSet';
import { tasksFromDailyNotes } from './noteTasks';
import type { Task } from './records';

/** Makes or refreshes the tasks of every day's to-do lines (a task's `noteSource` names its line). */
export function deriveNoteTasks(workspace: ItemSet): ItemSet {
  const tasks = tasksFromDailyNotes(workspace.tasks, workspace.dailyNotes, Object.keys(workspace.dailyNotes));
  return tasks === workspace.tasks ? workspace : { ...workspace, tasks: [...tasks] };
}

/**
 * Each open task's timebox ids are the confirmed timeboxes that name it; it is
 * "scheduled" while one of them lies on `day` or later, else "unscheduled".
 * Done tasks keep their state.
 */
export function recomputeTaskScheduling(workspace: ItemSet, day: string): ItemSet {
  const byTask = new Map<string, { ids: string[]; ahead: boolean }>();
  for (const block of workspace.blocks) {
    if (block.status !== 'confirmed' || typeof block.taskId !== 'string' || block.taskId === '') continue;
    const entry = byTask.get(block.taskId) ?? { ids: [], ahead: false };
    entry.ids.push(block.id);
    entry.ahead ||= block.date >= day;
    byTask.set(block.taskId, entry);
  }
  const tasks = workspace.tasks.map((task): Task => {
    if (task.status === 'done') return task;
    const entry = byTask.get(task.id);
    const next: Task = { ...task, status: entry?.ahead ? 'scheduled' : 'unscheduled' };
    if (entry) {
      next.blockIds = entry.ids;
      next.blockId = entry.ids[0];
    } else {
      delete next.blockIds;
      delete next.blockId;
    }
    return next;
  });
  return { ...workspace, tasks };
}
