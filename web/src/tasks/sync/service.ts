// The task services as the front end reaches them: one command, `tasks_request`.
import { invoke } from '../../ipc';
import type { TaskProvider } from './types';

export interface TaskServiceClient {
  request: <T>(provider: TaskProvider, action: string, payload: unknown) => Promise<T>;
}

export const desktopTaskService: TaskServiceClient = {
  request: <T>(provider: TaskProvider, action: string, payload: unknown) =>
    invoke<T>('tasks_request', { provider, action, payload }, { capability: 'external-tasks' }),
};

/** Apple Reminders as the front end reaches it: `reminders_request`. */
export interface RemindersClient {
  request: <T>(action: string, payload: unknown) => Promise<T>;
}

export const desktopReminders: RemindersClient = {
  request: <T>(action: string, payload: unknown) =>
    invoke<T>('reminders_request', { action, payload }, { capability: 'external-tasks' }),
};
