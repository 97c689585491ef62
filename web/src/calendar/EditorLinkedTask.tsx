// The task a block is time for: choose it, mark it done or reopen it, and
// open it in the task list.
import type { Task } from '../workspace/records';
import { calendarText, fieldLabel } from './texts';

/** Tasks a block may link: open ones not linked to another block, and the block's own task. */
export function linkableTasks(tasks: readonly Task[], blockId: string, linkedId: string | null): Task[] {
  return tasks.filter(
    (task) =>
      task.id === linkedId ||
      (task.status !== 'done' && task.inboxStage !== '已完成' && (!task.blockId || task.blockId === blockId)),
  );
}

export const taskDone = (task: Task) => task.status === 'done' || task.inboxStage === '已完成';

export function EditorLinkedTask({
  tasks,
  linked,
  onLink,
  onToggle,
  onOpen,
}: {
  tasks: Task[];
  linked: Task | null;
  onLink: (task: Task | null) => void;
  onToggle: (task: Task) => void;
  onOpen: (task: Task) => void;
}) {
  return (
    <div className="calendar-editor-task" data-testid="calendar-editor-task">
      <label className="calendar-editor-row">
        {fieldLabel('linked_task')}
        <select
          data-testid="calendar-editor-task-select"
          value={linked?.id ?? ''}
          onChange={(e) => onLink(tasks.find((task) => task.id === e.target.value) ?? null)}
        >
          <option value="">{calendarText('no_linked_task')}</option>
          {tasks.map((task) => (
            <option key={task.id} value={task.id}>
              {task.title || calendarText('untitled')}
            </option>
          ))}
        </select>
      </label>
      {linked && (
        <div className="calendar-editor-task-actions">
          <button type="button" data-testid="calendar-editor-task-toggle" onClick={() => onToggle(linked)}>
            {taskDone(linked) ? calendarText('reopen_task') : calendarText('mark_task_done')}
          </button>
          <button type="button" className="calendar-link-button" onClick={() => onOpen(linked)}>
            {calendarText('view_in_task_list')}
          </button>
        </div>
      )}
    </div>
  );
}
