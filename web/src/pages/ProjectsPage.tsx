import { useState } from 'react';
import { useOptionalWorkspace, useStoreValue } from '../workspace/WorkspaceProvider';
import type { Workspace } from '../workspace/workspace';
import { AccountsDialog } from '../tasks/views/AccountsDialog';
import { ImportUndoNotice } from '../tasks/views/ImportUndoNotice';
import { ArchivedBoard, ProjectBoard, WeekBoard } from '../tasks/views/ProjectBoard';
import { TaskCollectionView } from '../tasks/views/TaskCollectionView';
import type { CollectionMode } from '../tasks/views/collectionModel';
import { tasksText, type TasksTextKey } from '../tasks/texts';
import { addTasksToChat } from '../chat/chatRequests';
import '../tasks/views/tasks.css';

const BOARDS = ['unscheduled', 'tasks', 'project', 'week', 'archived'] as const;
const MODE_KEY = 'zarp:task-board-mode';

export function ProjectsPage() {
  const workspace = useOptionalWorkspace();
  return (
    <section data-testid="page-projects" className="projects-page">
      {workspace && <ProjectsBoards workspace={workspace} />}
    </section>
  );
}

function ProjectsBoards({ workspace }: { workspace: Workspace }) {
  const board = useStoreValue(workspace, (state) => state.board);
  const toChat = (ids: string[]) => addTasksToChat(workspace.store, ids);
  const [mode, setModeState] = useState<CollectionMode>(() =>
    localStorage.getItem(MODE_KEY) === 'kanban' ? 'kanban' : 'list',
  );
  const [accountsOpen, setAccountsOpen] = useState(false);
  const setMode = (next: CollectionMode) => {
    setModeState(next);
    localStorage.setItem(MODE_KEY, next);
  };
  return (
    <>
      <nav className="projects-boards" aria-label={tasksText('board_project')}>
        {BOARDS.map((each) => (
          <button
            key={each}
            type="button"
            data-testid={`board-${each}`}
            aria-pressed={board === each}
            onClick={() => workspace.store.setState({ board: each })}
          >
            {tasksText(`board_${each}` as TasksTextKey)}
          </button>
        ))}
        {board === 'tasks' && (
          <span className="projects-modes">
            <button
              type="button"
              data-testid="mode-list"
              aria-pressed={mode === 'list'}
              onClick={() => setMode('list')}
            >
              {tasksText('mode_list')}
            </button>
            <button
              type="button"
              data-testid="mode-kanban"
              aria-pressed={mode === 'kanban'}
              onClick={() => setMode('kanban')}
            >
              {tasksText('mode_kanban')}
            </button>
          </span>
        )}
        <button
          type="button"
          className="projects-accounts"
          data-testid="open-accounts"
          onClick={() => setAccountsOpen(true)}
        >
          {tasksText('accounts_open')}
        </button>
      </nav>
      {board === 'unscheduled' && (
        <TaskCollectionView workspace={workspace} collection="inbox" mode="list" onAddToChat={toChat} />
      )}
      {board === 'tasks' && (
        <TaskCollectionView workspace={workspace} collection="tasks" mode={mode} onAddToChat={toChat} />
      )}
      {board === 'project' && <ProjectBoard workspace={workspace} />}
      {board === 'week' && <WeekBoard workspace={workspace} />}
      {board === 'archived' && <ArchivedBoard workspace={workspace} />}
      {accountsOpen && <AccountsDialog workspace={workspace} onClose={() => setAccountsOpen(false)} />}
      <ImportUndoNotice workspace={workspace} />
    </>
  );
}
