// Task records for tests: an open, unscheduled task in the to-do stage unless told otherwise.
import type { Task } from '../records';

export function unscheduledTask(id: string, fields: Partial<Task> = {}): Task {
  return {
    id,
    title: id,
    hours: 1,
    projectId: '',
    status: 'unscheduled',
    inboxStage: '待办',
    origin: 'task',
    ...fields,
  };
}
