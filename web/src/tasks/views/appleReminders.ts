// Whether a task lives in an Apple Reminders list: linked to a reminder, given a reminders list
// of its own, or tagged for the default reminders list that the sync would create it in.
import { isPlainObject, type Task } from '../../workspace/records';
import type { WorkspaceState } from '../../workspace/state';
import { SERVICE_TAGS } from '../sync/types';
import { taskTags } from '../tags';

function member(record: unknown, key: string): unknown {
  return isPlainObject(record) ? record[key] : undefined;
}

export function inAppleRemindersList(state: Pick<WorkspaceState, 'remindersSync'>, task: Task): boolean {
  const settings = state.remindersSync;
  if (isPlainObject(member(member(settings, 'links'), task.id))) return true;
  if (isPlainObject(member(member(settings, 'exportDestinations'), task.id))) return true;
  const defaultList = member(settings, 'defaultListId');
  return (
    member(settings, 'enabled') === true &&
    typeof defaultList === 'string' &&
    defaultList !== '' &&
    taskTags(task).includes(SERVICE_TAGS['apple-reminders'])
  );
}
