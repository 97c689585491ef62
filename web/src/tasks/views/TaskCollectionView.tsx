import {
  useEffect,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import type { Task } from '../../workspace/records';
import type { Workspace } from '../../workspace/workspace';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import {
  addTask,
  insertTaskAfter,
  removeTask,
  reorderTask,
  reorderTaskList,
  toggleTask,
  updateTask,
} from '../../workspace/tasks';
import { parse, stripTags, titleWithTags } from '../capture';
import { moveIds, taskTree } from '../collection';
import {
  BOARD_STAGES,
  STAGE_DONE,
  STAGE_IDEA,
  STAGE_TODO,
  TASK_STAGES,
  firstConfirmedBoxes,
  nextTaskStage,
  taskStage,
} from '../stages';
import { taskTags } from '../tags';
import { stageName, tasksText } from '../texts';
import {
  STATUS_FILTER_KEY,
  filteredTasks,
  kanbanColumns,
  readStatusFilter,
  shownTags,
  type Collection,
  type CollectionMode,
  type StatusFilter,
} from './collectionModel';
import { changeStages } from './stageChange';
import { calendarDropAt, scheduleTasks, type CalendarDrop } from './scheduleDrop';
import { TaskEditor } from './TaskEditor';

const STAGE_COLOURS: Record<string, string> = { 已完成: '#31a164', 进行中: '#e9752b' };
const DRAG_THRESHOLD = 6;

type DropTarget =
  | { kind: 'calendar'; drop: CalendarDrop }
  | { kind: 'row'; id: string; where: 'before' | 'after' | 'inside' }
  | { kind: 'column'; stage: string; beforeId: string | null };

interface Drag {
  ids: string[];
  x: number;
  y: number;
  target: DropTarget | null;
}

export interface TaskCollectionProps {
  workspace: Workspace;
  collection: Collection;
  mode: CollectionMode;
  linkedProjectId?: string;
}

function storage(): Storage | undefined {
  return typeof localStorage === 'undefined' ? undefined : localStorage;
}

/** The inbox, the task list and the kanban board: one view over the workspace's tasks. */
export function TaskCollectionView({
  workspace,
  collection,
  mode: requestedMode,
  linkedProjectId,
}: TaskCollectionProps) {
  const { store } = workspace;
  const mode: CollectionMode = collection === 'inbox' ? 'list' : requestedMode;
  const tasks = useStoreValue(workspace, (state) => state.tasks);
  const blocks = useStoreValue(workspace, (state) => state.blocks);
  const projects = useStoreValue(workspace, (state) => state.projects);
  const editingId = useStoreValue(workspace, (state) => state.inlineTaskId);
  const [sourceFilter, setSourceFilter] = useState('all');
  const [tagFilter, setTagFilter] = useState<string[]>([]);
  const [statusFilter, setStatusFilterState] = useState<StatusFilter>(() => readStatusFilter(storage()));
  const [selection, setSelection] = useState<string[]>([]);
  const [collapsed, setCollapsed] = useState<Set<string>>(() => new Set());
  const [newItemStage, setNewItemStage] = useState<string | null>(null);
  const [newTitle, setNewTitle] = useState('');
  const [messages, setMessages] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);

  const setStatusFilter = (filter: StatusFilter) => {
    setStatusFilterState(filter);
    storage()?.setItem(STATUS_FILTER_KEY, filter);
  };

  const shown = useMemo(
    () =>
      filteredTasks({
        collection,
        mode,
        tasks,
        blocks,
        linkedProjectId,
        sourceFilter,
        tagFilter,
        statusFilter,
        editingId: editingId || undefined,
      }),
    [collection, mode, tasks, blocks, linkedProjectId, sourceFilter, tagFilter, statusFilter, editingId],
  );
  const rows = useMemo(() => (mode === 'list' ? taskTree(shown, collapsed) : []), [mode, shown, collapsed]);
  const columns = useMemo(() => (mode === 'kanban' ? kanbanColumns(shown) : new Map<string, Task[]>()), [mode, shown]);
  const tags = useMemo(() => shownTags(shown), [shown]);
  const boxes = firstConfirmedBoxes(blocks);
  const projectName = (id: string) => projects.find((p) => p.id === id)?.name ?? id;

  useEffect(() => setSelection([]), [tasks.length, mode]);

  const say = (lines: string[]) => lines.length > 0 && setMessages(lines);

  const moveStage = (ids: string[], stage: string) => {
    if (busy) return;
    setBusy(true);
    try {
      say(changeStages(store, ids, stage).messages);
    } finally {
      setBusy(false);
    }
  };

  const createTask = (title: string, stage: string, defaultHours: number) => {
    const result = parse(title, 'task');
    const text = titleWithTags(result);
    if (text === '') return;
    addTask(store, {
      title: text,
      hours: result.durationMinutes === null ? defaultHours : result.durationMinutes / 60,
      inboxStage: stage,
      projectId: linkedProjectId ?? '',
      createdAt: new Date().toISOString(),
    });
    setSourceFilter('all');
    if (mode === 'list') {
      setTagFilter([]);
      setStatusFilter('open');
    }
  };

  const addEmptyIdea = () => {
    const id = addTask(store, { title: '', hours: 1, inboxStage: STAGE_IDEA, projectId: linkedProjectId ?? '' });
    store.setState({ inlineTaskId: id });
  };

  const finishNewItem = (save: boolean) => {
    if (save && newTitle.trim() !== '' && newItemStage) {
      createTask(newTitle, newItemStage, mode === 'kanban' ? 2 : 1);
    }
    setNewTitle('');
    setNewItemStage(null);
  };

  const nest = (task: Task, outdent: boolean) => {
    if (outdent) {
      if (task.parentId === undefined) return;
      const parent = tasks.find((t) => t.id === task.parentId);
      updateTask(store, task.id, { parentId: parent?.parentId });
      return;
    }
    const order = rows.map((row) => row.task);
    const above = order[order.findIndex((t) => t.id === task.id) - 1];
    if (!above) return;
    const newParent = above.parentId ?? above.id;
    const parentTask = tasks.find((t) => t.id === newParent);
    const hasChildren = tasks.some((t) => t.parentId === task.id);
    if (task.parentId !== undefined || hasChildren || parentTask?.parentId !== undefined) {
      say([tasksText('two_levels')]);
      return;
    }
    updateTask(store, task.id, { parentId: newParent });
  };

  const onRowKey = (event: KeyboardEvent, task: Task) => {
    if (event.target !== event.currentTarget || event.nativeEvent.isComposing) return;
    if (event.key === 'Enter' && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      const allDone =
        selection.length > 0 && selection.every((id) => tasks.find((t) => t.id === id)?.status === 'done');
      moveStage(
        selection.length > 0 ? selection : [task.id],
        allDone || collection === 'inbox' ? STAGE_TODO : STAGE_DONE,
      );
    } else if (event.key === 'Enter') {
      event.preventDefault();
      insertTaskAfter(store, task.id);
    } else if (event.key === ' ') {
      event.preventDefault();
      setSelection([task.id]);
    } else if (event.key === 'Tab') {
      event.preventDefault();
      nest(task, event.shiftKey);
    } else if (event.key === 'e' && (event.metaKey || event.ctrlKey)) {
      event.preventDefault();
      store.setState({ inlineTaskId: task.id });
    } else if ((event.key === 'Backspace' || event.key === 'Delete') && selection.length > 0) {
      event.preventDefault();
      selection.forEach((id) => removeTask(store, id));
      setSelection([]);
    } else if (event.key === 'Escape') {
      setSelection([]);
    }
  };

  const select = (event: React.MouseEvent, task: Task) => {
    if (event.metaKey || event.ctrlKey) {
      setSelection((current) =>
        current.includes(task.id) ? current.filter((id) => id !== task.id) : [...current, task.id],
      );
    } else if (event.shiftKey && selection.length > 0) {
      const order = (mode === 'list' ? rows.map((r) => r.task) : shown).map((t) => t.id);
      const anchor = order.indexOf(selection[selection.length - 1]);
      const at = order.indexOf(task.id);
      setSelection(order.slice(Math.min(anchor, at), Math.max(anchor, at) + 1));
    } else {
      setSelection([task.id]);
    }
  };

  // Dragging: a press on a row or card that moves 6 pixels picks up the task (or the selection).
  const startPress = (event: ReactPointerEvent, task: Task) => {
    if (event.button !== 0) return;
    const element = event.target as HTMLElement;
    if (element.closest('input, textarea, select, button:not([data-drag-handle])')) return;
    const startX = event.clientX;
    const startY = event.clientY;
    let moved = false;
    const ids = () => {
      if (!selection.includes(task.id) || selection.length < 2) return [task.id];
      const chosen = new Set(selection);
      const order = mode === 'list' ? rows.map((r) => r.task) : shown;
      const byId = new Map(tasks.map((t) => [t.id, t]));
      const hasChosenAncestor = (t: Task) => {
        for (let p = t.parentId; p !== undefined; p = byId.get(p)?.parentId) if (chosen.has(p)) return true;
        return false;
      };
      return order.filter((t) => chosen.has(t.id) && !hasChosenAncestor(t)).map((t) => t.id);
    };
    const onMove = (move: PointerEvent) => {
      if (!moved && Math.hypot(move.clientX - startX, move.clientY - startY) < DRAG_THRESHOLD) return;
      if (!moved) {
        moved = true;
        if (!selection.includes(task.id)) setSelection([]);
      }
      const dragIds = dragRef.current?.ids ?? ids();
      const next: Drag = {
        ids: dragIds,
        x: move.clientX,
        y: move.clientY,
        target: dropTarget(move.clientX, move.clientY, dragIds),
      };
      dragRef.current = next;
      setDrag(next);
    };
    const end = (drop: boolean) => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', onCancel);
      const finished = dragRef.current;
      dragRef.current = null;
      setDrag(null);
      if (drop && finished?.target) applyDrop(finished.ids, finished.target);
    };
    const onUp = () => end(true);
    const onCancel = () => end(false);
    const onKey = (key: globalThis.KeyboardEvent) => key.key === 'Escape' && end(false);
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    window.addEventListener('keydown', onKey);
    window.addEventListener('blur', onCancel);
  };

  const dropTarget = (x: number, y: number, ids: string[]): DropTarget | null => {
    const element = document.elementFromPoint(x, y) as HTMLElement | null;
    const onCalendar = calendarDropAt(element, y);
    if (onCalendar) return { kind: 'calendar', drop: onCalendar };
    if (mode === 'kanban') {
      const column = element?.closest<HTMLElement>('[data-stage-column]');
      if (!column) return null;
      const stage = column.dataset.stageColumn!;
      const cards = [...column.querySelectorAll<HTMLElement>('[data-task-card]')].filter(
        (card) => !ids.includes(card.dataset.taskCard!),
      );
      const before = cards.find((card) => {
        const box = card.getBoundingClientRect();
        return box.top + box.height / 2 > y;
      });
      return { kind: 'column', stage, beforeId: before?.dataset.taskCard ?? null };
    }
    const row = element?.closest<HTMLElement>('[data-task-row]');
    if (!row || ids.includes(row.dataset.taskRow!)) return null;
    const box = row.getBoundingClientRect();
    const share = (y - box.top) / box.height;
    const where = share >= 0.28 && share <= 0.72 ? 'inside' : share < 0.5 ? 'before' : 'after';
    return { kind: 'row', id: row.dataset.taskRow!, where };
  };

  const applyDrop = (ids: string[], target: DropTarget) => {
    if (target.kind === 'calendar') {
      scheduleTasks(store, ids, target.drop);
      return;
    }
    if (target.kind === 'column') {
      let moving = ids;
      if (target.stage === STAGE_IDEA) {
        moving = ids.filter((id) => tasks.find((t) => t.id === id)?.origin === 'idea');
        if (moving.length < ids.length) say([tasksText('idea_only')]);
        if (moving.length === 0) return;
      }
      const changing = moving.filter((id) => {
        const task = store.getState().tasks.find((t) => t.id === id);
        return task && taskStage(task) !== target.stage;
      });
      if (changing.length > 0) say(changeStages(store, changing, target.stage).messages);
      const now = store.getState().tasks;
      if (moving.every((id) => taskStage(now.find((t) => t.id === id)!) === target.stage)) {
        const columnOrder = (columns.get(target.stage) ?? []).map((t) => t.id).filter((id) => !moving.includes(id));
        const order = shown.map((t) => t.id).filter((id) => !moving.includes(id));
        const anchor = target.beforeId ?? columnOrder[columnOrder.length - 1];
        const base = [...order, ...moving];
        reorderTaskList(store, anchor ? moveIds(base, moving, anchor, target.beforeId ? 'before' : 'after') : base);
      }
      return;
    }
    if (target.where === 'inside') {
      const targetTask = tasks.find((t) => t.id === target.id);
      let refused = false;
      for (const id of ids) {
        const hasChildren = tasks.some((t) => t.parentId === id);
        if (targetTask?.parentId !== undefined || hasChildren) refused = true;
        else reorderTask(store, id, target.id, 'inside');
      }
      if (refused) say([tasksText('two_levels')]);
      setCollapsed((current) => new Set([...current].filter((id) => id !== target.id)));
      return;
    }
    if (collection === 'inbox') {
      let anchor = target.id;
      let where = target.where;
      for (const id of ids) {
        reorderTask(store, id, anchor, where);
        anchor = id;
        where = 'after';
      }
    } else {
      const targetTask = tasks.find((t) => t.id === target.id);
      for (const id of ids) {
        const task = tasks.find((t) => t.id === id);
        if (!task || task.parentId === targetTask?.parentId) continue;
        const hasChildren = tasks.some((t) => t.parentId === id);
        if (targetTask?.parentId !== undefined && hasChildren) {
          say([tasksText('two_levels')]);
          return;
        }
      }
      for (const id of ids) updateTask(store, id, { parentId: targetTask?.parentId });
    }
    reorderTaskList(
      store,
      moveIds(
        rows.map((r) => r.task.id),
        ids,
        target.id,
        target.where,
      ),
    );
  };

  const rightColumn = (task: Task) => {
    const box = boxes.get(task.id);
    if (box) {
      return (
        <span className="task-when" data-done={task.status === 'done'}>
          {box.date}{' '}
          {box.allDay
            ? tasksText('all_day')
            : `${String(Math.floor(box.startMin / 60)).padStart(2, '0')}:${String(box.startMin % 60).padStart(2, '0')}`}
        </span>
      );
    }
    const known = task.createdAt?.slice(0, 10) ?? task.doneOn;
    return <span className="task-when">{known ?? tasksText('unscheduled')}</span>;
  };

  const sourceLabel = (task: Task) => {
    if (task.noteSource || task.origin === 'note') return tasksText('filter_note');
    if (task.projectId !== '') return projectName(task.projectId);
    if (collection === 'inbox') return null;
    return boxes.has(task.id) || task.blockId ? tasksText('filter_calendar') : tasksText('filter_none');
  };

  const stageMark = (task: Task) => {
    const stage = taskStage(task);
    return (
      <button
        type="button"
        className="task-stage-mark"
        data-stage={stage}
        aria-label={stageName(stage)}
        aria-pressed={stage === STAGE_DONE}
        onClick={() => toggleTask(store, task.id)}
        style={{ borderColor: STAGE_COLOURS[stage] ?? '#3375ee' }}
      >
        {stage === STAGE_DONE ? '✓' : ''}
      </button>
    );
  };

  const taskLine = (task: Task) => (
    <>
      {stageMark(task)}
      <span className="task-title" data-done={task.status === 'done'} data-testid="task-title">
        {stripTags(task.title) || (collection === 'inbox' ? tasksText('title_idea') : tasksText('title_todo'))}
      </span>
      {taskTags(task).map((tag) => (
        <span key={tag} className="task-tag">
          #{tag}
        </span>
      ))}
      {sourceLabel(task) !== null && <span className="task-source">{sourceLabel(task)}</span>}
    </>
  );

  const editor = (task: Task) => (
    <TaskEditor
      key={task.id}
      workspace={workspace}
      taskId={task.id}
      deepNesting={false}
      onClose={() => store.setState({ inlineTaskId: '' })}
    />
  );

  const listView = (
    <ul className="task-list" role="list">
      {rows.map(({ task, depth, hasChildren }) =>
        editingId === task.id ? (
          <li key={task.id}>{editor(task)}</li>
        ) : (
          <li
            key={task.id}
            className="task-row"
            data-task-row={task.id}
            data-depth={Math.min(depth, 1)}
            data-selected={selection.includes(task.id)}
            data-drop={drag?.target?.kind === 'row' && drag.target.id === task.id ? drag.target.where : undefined}
            tabIndex={0}
            onPointerDown={(event) => startPress(event, task)}
            onClick={(event) => select(event, task)}
            onDoubleClick={() => store.setState({ inlineTaskId: task.id })}
            onKeyDown={(event) => onRowKey(event, task)}
          >
            {hasChildren && (
              <button
                type="button"
                className="task-expand"
                aria-expanded={!collapsed.has(task.id)}
                onClick={() =>
                  setCollapsed((current) => {
                    const next = new Set(current);
                    if (next.has(task.id)) next.delete(task.id);
                    else next.add(task.id);
                    return next;
                  })
                }
              >
                {collapsed.has(task.id) ? '▸' : '▾'}
              </button>
            )}
            {taskLine(task)}
            {collection === 'tasks' && (
              <button
                type="button"
                className="task-stage-pill"
                onClick={() => moveStage([task.id], nextTaskStage(taskStage(task)))}
              >
                {stageName(taskStage(task))}
              </button>
            )}
            {rightColumn(task)}
          </li>
        ),
      )}
    </ul>
  );

  const kanbanView = (
    <div className="task-kanban">
      {BOARD_STAGES.map((stage) => (
        <section key={stage} className="task-column" data-stage-column={stage} aria-label={stageName(stage)}>
          <header>
            <span>{stageName(stage)}</span>
            <span className="task-count">{columns.get(stage)?.length ?? 0}</span>
            <button
              type="button"
              aria-label={tasksText('column_capture', { stage: stageName(stage) })}
              onClick={() => setNewItemStage(stage)}
            >
              +
            </button>
          </header>
          {newItemStage === stage && (
            <input
              className="task-new-input"
              autoFocus
              placeholder={tasksText('column_new', { stage: stageName(stage) })}
              value={newTitle}
              onChange={(event) => setNewTitle(event.target.value)}
              onKeyDown={(event) => {
                if (event.nativeEvent.isComposing) return;
                if (event.key === 'Enter') finishNewItem(true);
                if (event.key === 'Escape') finishNewItem(newTitle.trim() !== '');
              }}
              onBlur={() => finishNewItem(newTitle.trim() !== '')}
            />
          )}
          {(columns.get(stage) ?? []).length === 0 && newItemStage !== stage && (
            <p className="task-column-empty">{tasksText('column_empty', { stage: stageName(stage) })}</p>
          )}
          {(columns.get(stage) ?? []).map((task) =>
            editingId === task.id ? (
              <div key={task.id}>{editor(task)}</div>
            ) : (
              <article
                key={task.id}
                className="task-card"
                data-task-card={task.id}
                data-dragging={drag?.ids.includes(task.id)}
                data-selected={selection.includes(task.id)}
                tabIndex={0}
                onPointerDown={(event) => startPress(event, task)}
                onClick={(event) => select(event, task)}
                onDoubleClick={() => store.setState({ inlineTaskId: task.id })}
                onKeyDown={(event) => onRowKey(event, task)}
              >
                {drag?.target?.kind === 'column' && drag.target.stage === stage && drag.target.beforeId === task.id && (
                  <div className="task-slot" />
                )}
                <div className="task-card-line">{taskLine(task)}</div>
                {stage !== STAGE_DONE && stage !== STAGE_IDEA && (
                  <button
                    type="button"
                    className="task-next"
                    onClick={() => moveStage([task.id], nextTaskStage(stage))}
                  >
                    {tasksText('next_stage', { stage: stageName(nextTaskStage(stage)) })}
                  </button>
                )}
                {stage === STAGE_IDEA && (
                  <button type="button" className="task-next" onClick={() => moveStage([task.id], STAGE_TODO)}>
                    {tasksText('next_stage', { stage: stageName(STAGE_TODO) })}
                  </button>
                )}
              </article>
            ),
          )}
          {drag?.target?.kind === 'column' && drag.target.stage === stage && drag.target.beforeId === null && (
            <div className="task-slot" />
          )}
        </section>
      ))}
    </div>
  );

  const sourceCounts = (source: string) =>
    shown.filter((t) => source === 'all' || t.projectId === source.slice(8)).length;
  const stagesForBar = mode === 'kanban' ? BOARD_STAGES : TASK_STAGES;

  return (
    <div
      className="task-collection"
      data-collection={collection}
      data-mode={mode}
      data-busy={busy}
      data-testid={`task-${collection}-${mode}`}
    >
      <div className="task-filters">
        <select
          aria-label={tasksText('filter_all_sources')}
          value={sourceFilter}
          onChange={(e) => setSourceFilter(e.target.value)}
        >
          <option value="all">{tasksText('filter_all_sources')}</option>
          <option value="calendar">{tasksText('filter_calendar')}</option>
          <option value="none">{tasksText('filter_none')}</option>
          {projects
            .filter((p) => tasks.some((t) => t.projectId === p.id))
            .map((p) => (
              <option key={p.id} value={`project:${p.id}`}>
                {p.name} ({sourceCounts(`project:${p.id}`)})
              </option>
            ))}
          <option value="note">{tasksText('filter_note')}</option>
        </select>
        {tags.length > 0 && (
          <select
            aria-label={tasksText('filter_all_tags')}
            value={tagFilter[0] ?? ''}
            onChange={(e) => setTagFilter(e.target.value === '' ? [] : [e.target.value])}
          >
            <option value="">{tasksText('filter_all_tags')}</option>
            {tags.map((tag) => (
              <option key={tag} value={`tag:${tag}`}>
                #{tag}
              </option>
            ))}
            <option value="untagged">{tasksText('filter_untagged')}</option>
          </select>
        )}
        {collection === 'tasks' && mode === 'list' && (
          <select
            aria-label={tasksText('status_open')}
            value={statusFilter}
            onChange={(e) => setStatusFilter(e.target.value as StatusFilter)}
          >
            <option value="open">{tasksText('status_open')}</option>
            <option value="doing">{tasksText('status_doing')}</option>
            <option value="done">{tasksText('status_done')}</option>
            <option value="all">{tasksText('status_all')}</option>
          </select>
        )}
      </div>
      {messages.length > 0 && (
        <div className="task-messages" role="status">
          {messages.map((line) => (
            <p key={line}>{line}</p>
          ))}
          <button type="button" onClick={() => setMessages([])}>
            {tasksText('close')}
          </button>
        </div>
      )}
      {selection.length > 1 && (
        <div className="task-selection-bar">
          <span>{tasksText('selected', { count: selection.length })}</span>
          {stagesForBar.map((stage) => (
            <button key={stage} type="button" onClick={() => moveStage(selection, stage)}>
              {stageName(stage)}
            </button>
          ))}
          <button type="button" onClick={() => (selection.forEach((id) => removeTask(store, id)), setSelection([]))}>
            {tasksText('delete')}
          </button>
          <button type="button" onClick={() => setSelection([])}>
            {tasksText('clear')}
          </button>
        </div>
      )}
      {collection === 'inbox' && shown.length === 0 && (
        <div className="task-empty">
          <p>{tasksText('inbox_empty')}</p>
          <p>{tasksText('inbox_empty_hint')}</p>
        </div>
      )}
      {collection === 'tasks' && mode === 'list' && shown.length === 0 && (
        <p className="task-empty">{tasksText('list_empty')}</p>
      )}
      {mode === 'list' ? listView : kanbanView}
      {collection === 'inbox' && shown.length === 0 && (
        <button type="button" className="task-add" data-testid="inbox-add" onClick={addEmptyIdea}>
          {tasksText('inbox_add')}
        </button>
      )}
      {collection === 'tasks' &&
        mode === 'list' &&
        (newItemStage ? (
          <input
            className="task-new-input"
            autoFocus
            placeholder={tasksText('list_add_placeholder')}
            value={newTitle}
            onChange={(event) => setNewTitle(event.target.value)}
            onKeyDown={(event) => {
              if (event.nativeEvent.isComposing) return;
              if (event.key === 'Enter') finishNewItem(true);
              if (event.key === 'Escape') finishNewItem(newTitle.trim() !== '');
            }}
            onBlur={() => finishNewItem(newTitle.trim() !== '')}
          />
        ) : (
          <button type="button" className="task-add" onClick={() => setNewItemStage(STAGE_TODO)}>
            {tasksText('list_add')}
          </button>
        ))}
      {drag && (
        <div className="task-drag-label" style={{ left: drag.x + 12, top: drag.y + 8 }}>
          {drag.ids.length > 1
            ? tasksText('drag_count', { count: drag.ids.length })
            : stripTags(tasks.find((t) => t.id === drag.ids[0])?.title ?? '')}
        </div>
      )}
    </div>
  );
}
