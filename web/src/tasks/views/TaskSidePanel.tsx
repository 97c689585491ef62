import type { Workspace } from '../../workspace/workspace';
import { tasksText } from '../texts';
import { TaskCollectionView } from './TaskCollectionView';
import './tasks.css';
import { addTasksToChat } from '../../chat/chatRequests';

/** The list of all tasks in the main window's right-hand panel, beside the calendar. */
export function TaskSidePanel({ workspace, onClose }: { workspace: Workspace; onClose: () => void }) {
  return (
    <aside className="task-side-panel" data-testid="task-side-panel" aria-label={tasksText('board_tasks')}>
      <header>
        <h2>{tasksText('board_tasks')}</h2>
        <button type="button" onClick={onClose}>
          {tasksText('close')}
        </button>
      </header>
      <TaskCollectionView
        workspace={workspace}
        collection="tasks"
        mode="list"
        onAddToChat={(ids) => addTasksToChat(workspace.store, ids)}
      />
    </aside>
  );
}
