// The figures of one project on its board: tasks, this week's scheduled hours, unscheduled hours.
import type { Block, Task } from '../../workspace/records';
import { isInboxTask, tasksById } from '../stages';

export function mondayOf(date: Date): Date {
  const monday = new Date(date.getFullYear(), date.getMonth(), date.getDate());
  monday.setDate(monday.getDate() - ((monday.getDay() + 6) % 7));
  return monday;
}

export function weekDates(today: Date): string[] {
  const monday = mondayOf(today);
  return Array.from({ length: 7 }, (_, i) => {
    const day = new Date(monday);
    day.setDate(monday.getDate() + i);
    const pad = (n: number) => String(n).padStart(2, '0');
    return `${day.getFullYear()}-${pad(day.getMonth() + 1)}-${pad(day.getDate())}`;
  });
}

/** The project's tasks outside the ideas inbox ("" is the inbox pseudo-project). */
export function projectTasks(tasks: readonly Task[], blocks: readonly Block[], projectId: string): Task[] {
  const byId = tasksById(tasks);
  return tasks.filter((task) => task.projectId === projectId && !isInboxTask(task, blocks, byId));
}

export interface ProjectFigures {
  total: number;
  done: number;
  weekMinutes: number;
  unscheduledHours: number;
  unscheduledCount: number;
}

export function projectFigures(
  tasks: readonly Task[],
  blocks: readonly Block[],
  projectId: string,
  today: Date,
): ProjectFigures {
  const own = projectTasks(tasks, blocks, projectId);
  const parents = new Set(own.map((task) => task.parentId).filter((id) => id !== undefined));
  const leaves = own.filter((task) => !parents.has(task.id));
  const ids = new Set(own.map((task) => task.id));
  const week = new Set(weekDates(today));
  const weekMinutes = blocks
    .filter(
      (block) =>
        block.status === 'confirmed' &&
        !block.allDay &&
        week.has(block.date) &&
        (block.projectId === projectId || (block.taskId !== undefined && ids.has(block.taskId))),
    )
    .reduce((sum, block) => sum + (block.endMin - block.startMin), 0);
  const unscheduled = leaves.filter((task) => task.status === 'unscheduled');
  return {
    total: leaves.length,
    done: leaves.filter((task) => task.status === 'done').length,
    weekMinutes,
    unscheduledHours: unscheduled.reduce((sum, task) => sum + (task.hours ?? 0), 0),
    unscheduledCount: unscheduled.length,
  };
}
