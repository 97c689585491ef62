import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import type { Project, Task } from '../../workspace/records';
import type { Workspace } from '../../workspace/workspace';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import { addTask, insertTaskAfter, removeTask, reorderTask, setInboxStage, toggleTask } from '../../workspace/tasks';
import { newRecordId } from '../../workspace/ids';
import { duplicateProject, removeProject, reorderProject } from '../../workspace/projects';
import { stripTags } from '../capture';
import { STAGE_DONE, STAGE_TODO, isInboxTask, localDate, tasksById } from '../stages';
import { taskTags } from '../tags';
import { tasksText } from '../texts';
import { passesStatus, type StatusFilter } from './collectionModel';
import { projectFigures, projectTasks, weekDates } from './projectFigures';
import { TaskCollectionView } from './TaskCollectionView';
import { TaskDialog } from './TaskDialog';
import { TaskEditor } from './TaskEditor';
import { ContextMenu } from './ContextMenu';
import {
  PROJECT_DRAG_THRESHOLD,
  TASK_DRAG_THRESHOLD,
  projectRowDrop,
  taskRowDrop,
  type ProjectDropTarget,
  type TaskDropTarget,
} from './projectDrag';
import { projectRowMenu, projectTaskMenu, type MenuEntry } from './taskMenus';
import { followRowDrag } from './rowDrag';
import { useRowWindow } from './useRowWindow';
import { PROJECT_TREE_RULES } from './virtualRows';
import { addTasksToChat } from '../../chat/chatRequests';

const INBOX_COLOUR = '#9b9a97';
const PROJECT_FILTER_KEY = 'zarp:project-status-filter';
type ProjectFields = Pick<Project, 'name' | 'color' | 'weeklyGoalHours' | 'folder' | 'due'>;

const PALETTE = ['#2383e2', '#e44332', '#31a164', '#e9752b', '#8e5cd9', '#d9488b'];

function readProjectFilter(): StatusFilter {
  const stored = typeof localStorage === 'undefined' ? null : localStorage.getItem(PROJECT_FILTER_KEY);
  return stored === 'doing' || stored === 'done' || stored === 'all' ? stored : 'open';
}

function clock(minute: number): string {
  return `${String(Math.floor(minute / 60)).padStart(2, '0')}:${String(minute % 60).padStart(2, '0')}`;
}

/** The project tree beside one project's page. */
export function ProjectBoard({ workspace }: { workspace: Workspace }) {
  const { store } = workspace;
  const projects = useStoreValue(workspace, (state) => state.projects);
  const tasks = useStoreValue(workspace, (state) => state.tasks);
  const blocks = useStoreValue(workspace, (state) => state.blocks);
  const selectedId = useStoreValue(workspace, (state) => state.selectedProjectId);
  const [collapsed, setCollapsed] = useState<Set<string>>(() => new Set());
  const [dialog, setDialog] = useState<{ project?: Project; parentId?: string } | null>(null);
  const [drag, setDrag] = useState<{ id: string; target: ProjectDropTarget | null } | null>(null);
  const [menu, setMenu] = useState<{ projectId: string; x: number; y: number } | null>(null);
  const closeMenu = useCallback(() => setMenu(null), []);
  const justDragged = useRef(false);

  const expand = (id: string) => setCollapsed((c) => new Set([...c].filter((each) => each !== id)));

  // A press on a project row that moves 4 pixels picks the project up.
  const startDrag = (event: ReactPointerEvent, project: Project) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest('.task-expand, .project-add-child')) return;
    const targetAt = (x: number, y: number): ProjectDropTarget | null => {
      const element = document.elementFromPoint(x, y) as HTMLElement | null;
      if (element?.closest('[data-project-root-zone]')) return { targetId: null, where: 'root' };
      const row = element?.closest<HTMLElement>('[data-project-row]');
      if (!row) return null;
      const box = row.getBoundingClientRect();
      return projectRowDrop(store.getState().projects, project.id, row.dataset.projectRow!, box, y);
    };
    followRowDrag({
      from: { x: event.clientX, y: event.clientY },
      threshold: PROJECT_DRAG_THRESHOLD,
      targetAt,
      onMove: (target) => setDrag({ id: project.id, target }),
      onEnd: () => setDrag(null),
      onDrop: (target) => {
        reorderProject(store, project.id, target.targetId, target.where);
        if (target.where === 'inside' && target.targetId) expand(target.targetId);
      },
      justDragged,
    });
  };

  const runProjectMenu = (projectId: string, entry: MenuEntry) => {
    if (entry.action === 'new_project') {
      if (projectId !== '') expand(projectId);
      setDialog(projectId === '' ? {} : { parentId: projectId });
    } else if (entry.action === 'copy') duplicateProject(store, projectId);
    else if (entry.action === 'delete') removeProject(store, projectId);
  };
  const dropOn = (id: string) => (drag?.target?.targetId === id ? drag.target.where : undefined);

  const live = projects.filter((p) => !p.archived);
  const listed = new Set(live.map((p) => p.id));
  const childrenOf = (id: string | undefined) =>
    live.filter((p) => (id === undefined ? !p.parentId || !listed.has(p.parentId) : p.parentId === id));
  const count = (projectId: string) => {
    const own = projectTasks(tasks, blocks, projectId);
    const parents = new Set(own.map((t) => t.parentId));
    return own.filter((t) => !parents.has(t.id)).length;
  };

  const row = (project: Project, depth: number): JSX.Element => {
    const kids = childrenOf(project.id);
    return (
      <li key={project.id}>
        <div
          className="project-row"
          data-project-row={project.id}
          data-selected={selectedId === project.id}
          data-dragging={drag?.id === project.id || undefined}
          data-drop={dropOn(project.id)}
          style={{ paddingLeft: 8 + depth * 12 }}
          onPointerDown={(event) => startDrag(event, project)}
          onContextMenu={(event) => {
            event.preventDefault();
            setMenu({ projectId: project.id, x: event.clientX, y: event.clientY });
          }}
        >
          {kids.length > 0 && (
            <button
              type="button"
              className="task-expand"
              aria-expanded={!collapsed.has(project.id)}
              onClick={() =>
                setCollapsed((c) => {
                  const next = new Set(c);
                  if (next.has(project.id)) next.delete(project.id);
                  else next.add(project.id);
                  return next;
                })
              }
            >
              {collapsed.has(project.id) ? '▸' : '▾'}
            </button>
          )}
          <button
            type="button"
            className="project-select"
            onClick={() => !justDragged.current && store.setState({ board: 'project', selectedProjectId: project.id })}
          >
            <span className="project-dot" style={{ background: project.color }} />
            {project.name}
            <span className="task-count">{count(project.id)}</span>
          </button>
          {dropOn(project.id) === 'inside' && (
            <span className="project-drop-note">{tasksText('project_drop_inside')}</span>
          )}
          <button
            type="button"
            className="project-add-child"
            title={tasksText('new_project')}
            onClick={() => {
              expand(project.id);
              setDialog({ parentId: project.id });
            }}
          >
            +
          </button>
        </div>
        {kids.length > 0 && !collapsed.has(project.id) && <ul>{kids.map((kid) => row(kid, depth + 1))}</ul>}
      </li>
    );
  };

  const selected = selectedId === '' ? undefined : live.find((p) => p.id === selectedId);
  return (
    <div className="project-board">
      <nav className="project-column" aria-label={tasksText('projects_title')}>
        <ul>
          <li>
            <div
              className="project-row"
              data-selected={selectedId === ''}
              onContextMenu={(event) => {
                event.preventDefault();
                setMenu({ projectId: '', x: event.clientX, y: event.clientY });
              }}
            >
              <button
                type="button"
                className="project-select"
                onClick={() => store.setState({ board: 'project', selectedProjectId: '' })}
              >
                <span className="project-dot" style={{ background: INBOX_COLOUR }} />
                {tasksText('inbox_project')}
                <span className="task-count">{count('')}</span>
              </button>
              <button
                type="button"
                className="project-add-child"
                title={tasksText('new_project')}
                onClick={() => setDialog({})}
              >
                +
              </button>
            </div>
          </li>
          {childrenOf(undefined).map((p) => row(p, 0))}
        </ul>
        {drag && (
          <div
            className="project-root-zone"
            data-project-root-zone
            data-active={drag.target?.where === 'root' || undefined}
          >
            {tasksText('project_drop_root')}
          </div>
        )}
        {menu && (
          <ContextMenu
            label={tasksText('projects_title')}
            entries={projectRowMenu(menu.projectId === '')}
            x={menu.x}
            y={menu.y}
            onPick={(entry) => runProjectMenu(menu.projectId, entry)}
            onClose={closeMenu}
          />
        )}
        {live.length === 0 && (
          <div className="task-empty">
            <p>{tasksText('no_projects')}</p>
            <button type="button" onClick={() => setDialog({})}>
              {tasksText('new_project')}
            </button>
          </div>
        )}
      </nav>
      {selectedId !== '' && !selected && live.length === 0 ? (
        <div className="task-empty">
          <p>{tasksText('no_projects')}</p>
          <button type="button" onClick={() => setDialog({})}>
            {tasksText('new_project')}
          </button>
        </div>
      ) : (
        <ProjectPage workspace={workspace} project={selected} onEdit={(project) => setDialog({ project })} />
      )}
      {dialog && (
        <ProjectDialog
          project={dialog.project}
          onClose={() => setDialog(null)}
          onSave={(fields) => {
            if (dialog.project) {
              const id = dialog.project.id;
              store.setState((s) => ({ projects: s.projects.map((p) => (p.id === id ? { ...p, ...fields } : p)) }));
            } else {
              const project: Project = { ...fields, id: newRecordId('project') };
              if (dialog.parentId) project.parentId = dialog.parentId;
              store.setState((s) => ({
                projects: [...s.projects, project],
                board: 'project',
                selectedProjectId: project.id,
              }));
            }
            setDialog(null);
          }}
        />
      )}
    </div>
  );
}

/** One project: its header, figures, task tree and ideas. */
function ProjectPage({
  workspace,
  project,
  onEdit,
}: {
  workspace: Workspace;
  project: Project | undefined;
  onEdit: (p: Project) => void;
}) {
  const { store } = workspace;
  const tasks = useStoreValue(workspace, (state) => state.tasks);
  const blocks = useStoreValue(workspace, (state) => state.blocks);
  const projectId = project?.id ?? '';
  const [filter, setFilterState] = useState<StatusFilter>(readProjectFilter);
  const editingId = useStoreValue(workspace, (state) => state.inlineTaskId);
  const setFilter = (next: StatusFilter) => {
    setFilterState(next);
    localStorage.setItem(PROJECT_FILTER_KEY, next);
  };
  const own = useMemo(() => projectTasks(tasks, blocks, projectId), [tasks, blocks, projectId]);
  const kept = useMemo(() => {
    const byId = new Map(own.map((t) => [t.id, t]));
    const keep = new Set<string>();
    for (const task of own) {
      if (!passesStatus(task, filter)) continue;
      for (let t: Task | undefined = task; t && !keep.has(t.id); t = t.parentId ? byId.get(t.parentId) : undefined)
        keep.add(t.id);
    }
    return own.filter((t) => keep.has(t.id));
  }, [own, filter]);
  const figures = projectFigures(tasks, blocks, projectId, new Date());
  const ideas = useMemo(() => {
    const byId = tasksById(tasks);
    return tasks.filter((t) => t.projectId === projectId && isInboxTask(t, blocks, byId));
  }, [tasks, blocks, projectId]);
  const [taskMenu, setTaskMenu] = useState<{ taskId: string; folder: boolean; x: number; y: number } | null>(null);
  const closeTaskMenu = useCallback(() => setTaskMenu(null), []);
  const menuTask = taskMenu ? tasks.find((t) => t.id === taskMenu.taskId) : undefined;
  const runTaskMenu = (task: Task, entry: MenuEntry) => {
    if (entry.action === 'edit') store.setState({ inlineTaskId: task.id });
    else if (entry.action === 'toggle_done') toggleTask(store, task.id);
    else if (entry.action === 'delete') removeTask(store, task.id);
    else if (entry.action === 'add_to_chat') addTasksToChat(store, [task.id]);
    else if (entry.action === 'add_child') {
      const id = addTask(store, { title: '', hours: 1, projectId, inboxStage: STAGE_TODO, parentId: task.id });
      store.setState({ inlineTaskId: id });
    }
  };
  const [selectedTaskId, setSelectedTaskId] = useState<string | null>(null);
  const [taskDrag, setTaskDrag] = useState<{ id: string; target: TaskDropTarget | null } | null>(null);
  const justDraggedTask = useRef(false);

  // A press anywhere but on the selected row clears the selection.
  useEffect(() => {
    if (selectedTaskId === null) return;
    const onPress = (event: PointerEvent) => {
      const row = (event.target as HTMLElement | null)?.closest<HTMLElement>('[data-project-task-row]');
      if (row?.dataset.projectTaskRow !== selectedTaskId) setSelectedTaskId(null);
    };
    document.addEventListener('pointerdown', onPress, true);
    return () => document.removeEventListener('pointerdown', onPress, true);
  }, [selectedTaskId]);

  // A press on a task row that moves 5 pixels picks the task up; the drop goes through the store,
  // which also moves the task into the target's project.
  const startTaskDrag = (event: ReactPointerEvent, task: Task) => {
    if (event.button !== 0 || (event.target as HTMLElement).closest('button, input, textarea, select')) return;
    const targetAt = (x: number, y: number): TaskDropTarget | null => {
      const row = (document.elementFromPoint(x, y) as HTMLElement | null)?.closest<HTMLElement>(
        '[data-project-task-row]',
      );
      if (!row) return null;
      return taskRowDrop(store.getState().tasks, task.id, row.dataset.projectTaskRow!, row.getBoundingClientRect(), y);
    };
    followRowDrag({
      from: { x: event.clientX, y: event.clientY },
      threshold: TASK_DRAG_THRESHOLD,
      targetAt,
      onMove: (target) => setTaskDrag({ id: task.id, target }),
      onEnd: () => setTaskDrag(null),
      onDrop: (target) => reorderTask(store, task.id, target.targetId, target.where),
      justDragged: justDraggedTask,
    });
  };
  const taskDropOn = (id: string) => (taskDrag?.target?.targetId === id ? taskDrag.target.where : undefined);

  const goal = project?.weeklyGoalHours ?? 0;
  const weekHours = Math.round((figures.weekMinutes / 60) * 10) / 10;

  const keptIds = useMemo(() => new Set(kept.map((t) => t.id)), [kept]);
  const isRoot = (t: Task) => !t.parentId || !keptIds.has(t.parentId);
  // A long flat tree draws only the rows in view (the selected and edited ones always).
  const flatIds = useMemo(
    () => (kept.every((t) => !t.parentId || !keptIds.has(t.parentId)) ? kept.map((t) => t.id) : []),
    [kept, keptIds],
  );
  const treeScroller = useRef<HTMLDivElement>(null);
  const treeKeep = useMemo(() => new Set(editingId ? [editingId] : []), [editingId]);
  const treeWindow = useRowWindow(flatIds, treeKeep, treeScroller, PROJECT_TREE_RULES, 'projectTask');

  const tree = (parentId: string | undefined, depth: number): JSX.Element[] =>
    kept.filter((t) => (parentId === undefined ? isRoot(t) : t.parentId === parentId)).map((t) => item(t, depth));

  const item = (task: Task, depth: number): JSX.Element => {
    const children = kept.filter((t) => t.parentId === task.id);
    if (editingId === task.id) {
      return (
        <li key={task.id} data-project-task={task.id}>
          <TaskEditor
            workspace={workspace}
            taskId={task.id}
            deepNesting
            onClose={() => store.setState({ inlineTaskId: '' })}
          />
        </li>
      );
    }
    const leavesBelow = (id: string): Task[] => {
      const kids = own.filter((t) => t.parentId === id);
      return kids.flatMap((k) => (own.some((t) => t.parentId === k.id) ? leavesBelow(k.id) : [k]));
    };
    const leaves = children.length > 0 ? leavesBelow(task.id) : [];
    const allDone = leaves.length > 0 && leaves.every((t) => t.status === 'done');
    return (
      <li key={task.id} data-project-task={task.id}>
        <div
          className="project-task"
          data-project-task-row={task.id}
          data-folder={children.length > 0}
          data-selected={selectedTaskId === task.id}
          data-dragging={taskDrag?.id === task.id || undefined}
          data-drop={taskDropOn(task.id)}
          tabIndex={0}
          onPointerDown={(event) => startTaskDrag(event, task)}
          onClick={() => !justDraggedTask.current && setSelectedTaskId(task.id)}
          onDoubleClick={() => store.setState({ inlineTaskId: task.id })}
          onContextMenu={(event) => {
            event.preventDefault();
            setTaskMenu({ taskId: task.id, folder: children.length > 0, x: event.clientX, y: event.clientY });
          }}
          onKeyDown={(e) => {
            if (e.target !== e.currentTarget) return;
            if (e.key === 'Enter') insertTaskAfter(store, task.id);
            else if (e.key === ' ') {
              e.preventDefault();
              setSelectedTaskId(task.id);
            } else if (e.key === 'Escape') setSelectedTaskId(null);
          }}
          style={{ paddingLeft: depth * 16 }}
        >
          <button
            type="button"
            className="task-stage-mark"
            disabled={children.length > 0 && leaves.length === 0}
            aria-pressed={children.length > 0 ? allDone : task.status === 'done'}
            onClick={() => {
              if (children.length === 0) toggleTask(store, task.id);
              else
                leaves
                  .filter((t) => (t.status === 'done') === allDone)
                  .forEach((t) => setInboxStage(store, t.id, allDone ? STAGE_TODO : STAGE_DONE));
            }}
          >
            {(children.length > 0 ? allDone : task.status === 'done') ? '✓' : ''}
          </button>
          <span className="task-title" data-done={task.status === 'done'}>
            {stripTags(task.title)}
          </span>
          {taskTags(task)
            .filter((tag) => (task.sourceTags ?? []).includes(tag))
            .map((tag) => (
              <span key={tag} className="task-tag task-service-tag">
                {tag}
              </span>
            ))}
          {children.length > 0 ? (
            <span className="task-when">
              {tasksText('open_count', { count: leaves.filter((t) => t.status !== 'done').length })}
            </span>
          ) : (
            <span className="task-when">
              {task.status === 'done' ? task.doneOn : task.hours ? `${task.hours}h` : tasksText('unscheduled')}
            </span>
          )}
          <button
            type="button"
            className="task-row-delete"
            aria-label={tasksText('delete')}
            onClick={() => removeTask(store, task.id)}
          >
            ×
          </button>
        </div>
        {children.length > 0 && <ul>{tree(task.id, depth + 1)}</ul>}
      </li>
    );
  };

  const [newTaskOpen, setNewTaskOpen] = useState(false);
  const newTask = () => setNewTaskOpen(true);

  return (
    <section className="project-page" data-testid="project-page">
      <header className="project-header">
        <span className="project-dot" style={{ background: project?.color ?? INBOX_COLOUR }} />
        <h2>{project?.name ?? tasksText('inbox_project')}</h2>
        {project?.due && (
          <span>
            {tasksText('due_in', {
              date: project.due,
              days: Math.round(
                (new Date(`${project.due}T00:00:00`).getTime() - new Date(`${localDate()}T00:00:00`).getTime()) /
                  86_400_000,
              ),
            })}
          </span>
        )}
        {project?.folder && <span className="project-folder">{project.folder}</span>}
        {project && (
          <button type="button" onClick={() => onEdit(project)}>
            {tasksText('save')}…
          </button>
        )}
      </header>
      {own.length > 0 ? (
        <>
          <div className="project-tools">
            <select
              value={filter}
              onChange={(e) => setFilter(e.target.value as StatusFilter)}
              aria-label={tasksText('status_open')}
            >
              <option value="open">{tasksText('status_open')}</option>
              <option value="doing">{tasksText('status_doing')}</option>
              <option value="done">{tasksText('status_done')}</option>
              <option value="all">{tasksText('status_all')}</option>
            </select>
            <button type="button" onClick={newTask}>
              {tasksText('new_task')}
            </button>
          </div>
          <dl className="project-figures">
            <div>
              <dt>{tasksText('figure_tasks')}</dt>
              <dd>{tasksText('figure_tasks_value', { total: figures.total, done: figures.done })}</dd>
            </div>
            <div>
              <dt>{tasksText('figure_week')}</dt>
              <dd>
                {weekHours}h {goal > 0 ? `/ ${goal}h` : tasksText('figure_no_goal')}
                {goal > 0 && (
                  <span className="project-bar">
                    <span style={{ width: `${Math.min(100, (weekHours / goal) * 100)}%` }} />
                  </span>
                )}
              </dd>
            </div>
            <div>
              <dt>{tasksText('figure_unscheduled')}</dt>
              <dd>
                {figures.unscheduledHours}h · {figures.unscheduledCount}
              </dd>
            </div>
          </dl>
          <div className="project-tree-scroller" ref={treeScroller} data-virtual={treeWindow.virtual}>
            <ul className="project-tree" data-testid="project-tree" data-drawn={treeWindow.drawnCount}>
              {treeWindow.virtual
                ? treeWindow.slots.map((slot) =>
                    slot.kind === 'gap' ? (
                      <li key={slot.key} className="task-list-gap" aria-hidden="true" style={{ height: slot.height }} />
                    ) : (
                      item(kept[slot.index], 0)
                    ),
                  )
                : tree(undefined, 0)}
            </ul>
          </div>
          {taskMenu && menuTask && (
            <ContextMenu
              label={stripTags(menuTask.title)}
              entries={projectTaskMenu(menuTask, taskMenu.folder, true)}
              x={taskMenu.x}
              y={taskMenu.y}
              onPick={(entry) => runTaskMenu(menuTask, entry)}
              onClose={closeTaskMenu}
            />
          )}
        </>
      ) : (
        <div className="task-empty">
          <p>{tasksText('project_no_tasks')}</p>
          <p>{tasksText('project_no_tasks_hint')}</p>
          <button type="button" onClick={newTask}>
            {tasksText('new_task')}
          </button>
        </div>
      )}
      {newTaskOpen && (
        <TaskDialog workspace={workspace} mode={{ kind: 'new', projectId }} onClose={() => setNewTaskOpen(false)} />
      )}
      {project && ideas.length > 0 && (
        <section className="project-ideas">
          <h3>
            {tasksText('board_unscheduled')} <span className="task-count">{ideas.length}</span>
          </h3>
          <p>{tasksText('project_ideas_hint', { name: project.name })}</p>
          <TaskCollectionView
            workspace={workspace}
            collection="inbox"
            mode="list"
            linkedProjectId={project.id}
            onAddToChat={(ids) => addTasksToChat(store, ids)}
          />
        </section>
      )}
    </section>
  );
}

/** "新建项目" / "编辑项目". */
function ProjectDialog({
  project,
  onClose,
  onSave,
}: {
  project?: Project;
  onClose: () => void;
  onSave: (fields: ProjectFields) => void;
}) {
  const [name, setName] = useState(project?.name ?? '');
  const [due, setDue] = useState(project?.due ?? '');
  const [goal, setGoal] = useState(String(project?.weeklyGoalHours ?? 8));
  const [folder, setFolder] = useState(project?.folder ?? '');
  const [color, setColor] = useState(project?.color ?? PALETTE[0]);
  return (
    <div className="task-dialog-backdrop">
      <form
        className="task-dialog"
        role="dialog"
        aria-label={tasksText('new_project')}
        onSubmit={(e) => {
          e.preventDefault();
          if (name.trim() === '') return;
          const fields: ProjectFields = { name: name.trim(), color, weeklyGoalHours: Number(goal) || 0 };
          if (folder.trim() !== '') fields.folder = folder.trim();
          if (due !== '') fields.due = due;
          onSave(fields);
        }}
      >
        <label>
          {tasksText('project_name')}
          <input autoFocus value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label>
          {tasksText('due_date')}
          <input type="date" value={due} onChange={(e) => setDue(e.target.value)} />
        </label>
        <label>
          {tasksText('project_weekly_goal')}
          <input type="number" min={0} value={goal} onChange={(e) => setGoal(e.target.value)} />
        </label>
        <label>
          Folder
          <input value={folder} onChange={(e) => setFolder(e.target.value)} />
        </label>
        <div className="project-palette">
          {PALETTE.map((c) => (
            <button
              key={c}
              type="button"
              aria-pressed={c === color}
              style={{ background: c }}
              onClick={() => setColor(c)}
            />
          ))}
        </div>
        <footer>
          <button type="button" onClick={onClose}>
            {tasksText('cancel')}
          </button>
          <button type="submit" disabled={name.trim() === ''}>
            {project ? tasksText('save') : tasksText('create')}
          </button>
        </footer>
      </form>
    </div>
  );
}

/** Board "week": every confirmed time box of this week. */
export function WeekBoard({ workspace }: { workspace: Workspace }) {
  const blocks = useStoreValue(workspace, (state) => state.blocks);
  const projects = useStoreValue(workspace, (state) => state.projects);
  const week = new Set(weekDates(new Date()));
  const shown = blocks
    .filter((b) => b.status === 'confirmed' && week.has(b.date))
    .sort((a, b) => a.date.localeCompare(b.date) || a.startMin - b.startMin);
  return (
    <section className="week-board">
      <h2>{tasksText('figure_week')}</h2>
      {shown.length === 0 ? (
        <div className="task-empty">
          <p>{tasksText('week_empty')}</p>
          <p>{tasksText('week_empty_hint')}</p>
        </div>
      ) : (
        <ul>
          {shown.map((block) => (
            <li key={block.id}>
              <span
                className="project-dot"
                style={{ background: projects.find((p) => p.id === block.projectId)?.color ?? '#8A8A8E' }}
              />
              {block.date} {block.allDay ? tasksText('all_day') : `${clock(block.startMin)}–${clock(block.endMin)}`}{' '}
              {stripTags(block.title)}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

/** Board "archived": the archived projects. */
export function ArchivedBoard({ workspace }: { workspace: Workspace }) {
  const projects = useStoreValue(workspace, (state) => state.projects);
  const archived = projects.filter((p) => p.archived);
  return (
    <section className="archived-board">
      <h2>{tasksText('board_archived')}</h2>
      {archived.length === 0 ? (
        <div className="task-empty">
          <p>{tasksText('archived_empty')}</p>
          <p>{tasksText('archived_empty_hint')}</p>
        </div>
      ) : (
        <ul>
          {archived.map((p) => (
            <li key={p.id}>
              <span className="project-dot" style={{ background: p.color }} /> {p.name}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
