import {
  Fragment,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type FocusEvent,
  type KeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import type { Task } from '../../workspace/records';
import type { Workspace } from '../../workspace/workspace';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import {
  addTask,
  associateTaskProject,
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
  isInboxTask,
  nextTaskStage,
  taskStage,
  tasksById,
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
import { CalendarDropPreview } from './CalendarDropPreview';
import { calendarDropAt, holdTextSelection, scheduleTasks, type CalendarDrop } from './scheduleDrop';
import { TaskEditor } from './TaskEditor';
import { ContextMenu } from './ContextMenu';
import { SchedulePanel } from './SchedulePanel';
import { collectionRowMenu, stageMenu, type MenuEntry } from './taskMenus';
import { flyFrom } from './motion';
import { scrollNearEdges } from './dragScroll';
import { useRowTransitions } from './useRowTransitions';
import { useRowWindow } from './useRowWindow';
import { KanbanDragGhost } from './KanbanDragGhost';
import { holdsSlot, wheelSideways } from './kanbanBoard';

const STAGE_COLOURS: Record<string, string> = { 已完成: '#31a164', 进行中: '#e9752b' };
const DRAG_THRESHOLD = 6;
// Edge scrolling while dragging: distance from the edge and pixels per frame.
const EDGE_Y = 48;
const STEP_Y = 12;
const EDGE_X = 40;
const STEP_X = 14;

interface OpenMenu {
  kind: 'row' | 'stage';
  taskId: string;
  x: number;
  y: number;
}

type DropTarget =
  | { kind: 'calendar'; drop: CalendarDrop }
  | { kind: 'row'; id: string; where: 'before' | 'after' | 'inside' }
  | { kind: 'column'; stage: string; beforeId: string | null };

interface Drag {
  ids: string[];
  x: number;
  y: number;
  target: DropTarget | null;
  /** Size of the picked-up card, for its copy under the pointer and its drop slot. */
  width: number;
  height: number;
}

export interface TaskCollectionProps {
  workspace: Workspace;
  collection: Collection;
  mode: CollectionMode;
  linkedProjectId?: string;
  /** Takes tasks into the AI chat; the menus offer it only when given. */
  onAddToChat?: (taskIds: string[]) => void;
}

/** The drawn row or card of a task (ids are compared as data, never put into a selector). */
function taskElement(id: string): HTMLElement | undefined {
  return [...document.querySelectorAll<HTMLElement>('[data-task-row], [data-task-card]')].find(
    (element) => (element.dataset.taskRow ?? element.dataset.taskCard) === id,
  );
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
  onAddToChat,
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
  const [menu, setMenu] = useState<OpenMenu | null>(null);
  const [anchor, setAnchor] = useState<string | null>(null);
  const [focusId, setFocusId] = useState<string | null>(null);
  const scroller = useRef<HTMLDivElement>(null);
  const board = useRef<HTMLDivElement>(null);
  const flight = useRef<{ id: string; from: DOMRect } | null>(null);
  // The dropped card's copy while it springs into the card's new place.
  const [settling, setSettling] = useState<Drag | null>(null);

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

  // A vertical wheel scrolls the kanban board sideways once the column under the pointer is at its end.
  useEffect(() => {
    const element = board.current;
    if (mode !== 'kanban' || !element) return;
    const onWheel = (event: WheelEvent) => {
      // A board that fits its window leaves the wheel to the page.
      if (element.scrollWidth <= element.clientWidth) return;
      const column = (event.target as HTMLElement | null)?.closest<HTMLElement>('[data-stage-column]') ?? null;
      const sideways = wheelSideways(event.deltaX, event.deltaY, column);
      if (sideways === 0) return;
      event.preventDefault();
      element.scrollLeft += sideways;
    };
    element.addEventListener('wheel', onWheel, { passive: false });
    return () => element.removeEventListener('wheel', onWheel);
  }, [mode]);

  const rowIds = useMemo(() => rows.map((r) => r.task.id), [rows]);
  const byId = useMemo(() => tasksById(tasks), [tasks]);
  const keep = useMemo(() => {
    const ids = new Set(selection);
    if (editingId) ids.add(editingId);
    if (focusId) ids.add(focusId);
    drag?.ids.forEach((id) => ids.add(id));
    return ids;
  }, [selection, editingId, focusId, drag]);
  const rowWindow = useRowWindow(rowIds, keep, scroller);
  const transitions = useRowTransitions(rows, byId, mode === 'list' && !rowWindow.virtual);

  // Focus follows keyboard moves, also to rows that were not drawn until the move. Only a move
  // asks for it: other renders never take the focus from where the user put it.
  const focusRequest = useRef<string | null>(null);
  useLayoutEffect(() => {
    const wanted = focusRequest.current;
    if (!wanted) return;
    const row = taskElement(wanted);
    if (!row) return;
    focusRequest.current = null;
    row.focus({ preventScroll: true });
  }, [focusId, rowWindow.slots]);

  // A card whose stage changed flies from its old column to its new place.
  useLayoutEffect(() => {
    const pending = flight.current;
    if (!pending) return;
    flight.current = null;
    const card = taskElement(pending.id);
    if (card) flyFrom(card, pending.from);
  }, [tasks]);

  const say = (lines: string[]) => lines.length > 0 && setMessages(lines);

  const moveStage = (ids: string[], stage: string) => {
    if (busy) return;
    setBusy(true);
    if (mode === 'kanban' && ids.length === 1) {
      const card = taskElement(ids[0]);
      if (card) flight.current = { id: ids[0], from: card.getBoundingClientRect() };
    }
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

  const shownOrder = () => (mode === 'list' ? rowIds : shown.map((t) => t.id));

  /** Moves the focus (and with Shift the selection) to another row, drawing it when it was not. */
  const moveFocus = (from: string, to: number, extend: boolean) => {
    const order = shownOrder();
    const index = Math.max(0, Math.min(order.length - 1, to));
    const target = order[index];
    if (target === undefined) return;
    focusRequest.current = target;
    setFocusId(target);
    if (mode === 'list') rowWindow.reveal(index);
    if (extend) {
      const start = order.indexOf(anchor ?? from);
      setSelection(order.slice(Math.min(start, index), Math.max(start, index) + 1));
      if (anchor === null) setAnchor(from);
    }
  };

  const onRowKey = (event: KeyboardEvent, task: Task) => {
    if (event.target !== event.currentTarget || event.nativeEvent.isComposing) return;
    const at = shownOrder().indexOf(task.id);
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      moveFocus(task.id, at + (event.key === 'ArrowDown' ? 1 : -1), event.shiftKey);
    } else if (event.key === 'Home' || event.key === 'End') {
      event.preventDefault();
      moveFocus(task.id, event.key === 'Home' ? 0 : shownOrder().length - 1, event.shiftKey);
    } else if (event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey)) {
      event.preventDefault();
      const box = (event.currentTarget as HTMLElement).getBoundingClientRect();
      setMenu({ kind: 'row', taskId: task.id, x: box.left + 24, y: box.bottom });
    } else if (event.key === 'Enter' && (event.metaKey || event.ctrlKey)) {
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
      setAnchor(task.id);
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
    } else if (event.key === 'l' && (event.metaKey || event.ctrlKey) && onAddToChat) {
      event.preventDefault();
      onAddToChat(selection.length > 0 ? selection : [task.id]);
    }
  };

  // Shift selects the run between the anchor and the row, over rows that are not drawn too.
  const select = (event: ReactMouseEvent, task: Task) => {
    setFocusId(task.id);
    if (event.shiftKey && anchor !== null) {
      const order = shownOrder();
      const from = order.indexOf(anchor);
      const at = order.indexOf(task.id);
      if (from < 0 || at < 0) return;
      const run = order.slice(Math.min(from, at), Math.max(from, at) + 1);
      setSelection((current) =>
        event.metaKey || event.ctrlKey ? [...current, ...run.filter((id) => !current.includes(id))] : run,
      );
      return;
    }
    setAnchor(task.id);
    if (event.metaKey || event.ctrlKey) {
      setSelection((current) =>
        current.includes(task.id) ? current.filter((id) => id !== task.id) : [...current, task.id],
      );
    } else {
      setSelection([task.id]);
    }
  };

  const addChild = (task: Task) => {
    if (task.parentId !== undefined) {
      say([tasksText('two_levels')]);
      return;
    }
    const id = addTask(store, {
      title: '',
      hours: 1,
      projectId: task.projectId,
      inboxStage: collection === 'inbox' ? STAGE_IDEA : STAGE_TODO,
      parentId: task.id,
    });
    setCollapsed((current) => new Set([...current].filter((each) => each !== task.id)));
    store.setState({ inlineTaskId: id });
  };

  const runMenu = (task: Task, entry: MenuEntry) => {
    switch (entry.action) {
      case 'edit':
        store.setState({ inlineTaskId: task.id });
        break;
      case 'add_child':
        addChild(task);
        break;
      case 'outdent':
        nest(task, true);
        break;
      case 'to_todo':
        moveStage([task.id], STAGE_TODO);
        break;
      case 'toggle_done':
        moveStage([task.id], task.status === 'done' ? STAGE_TODO : STAGE_DONE);
        break;
      case 'add_to_chat':
        onAddToChat?.([task.id]);
        break;
      case 'associate':
        if (entry.value !== undefined) associateTaskProject(store, task.id, entry.value);
        break;
      case 'stage':
        if (entry.value !== undefined && entry.value !== taskStage(task)) moveStage([task.id], entry.value);
        break;
      case 'delete':
        removeTask(store, task.id);
        setSelection((current) => current.filter((id) => id !== task.id));
        break;
      default:
        break;
    }
  };

  const openMenu = (event: ReactMouseEvent, task: Task, kind: OpenMenu['kind']) => {
    event.preventDefault();
    event.stopPropagation();
    setMenu({ kind, taskId: task.id, x: event.clientX, y: event.clientY });
  };
  const closeMenu = useCallback(() => setMenu(null), []);

  // Dragging: a press on a row or card that moves 6 pixels picks up the task (or the selection).
  const startPress = (event: ReactPointerEvent, task: Task) => {
    if (event.button !== 0) return;
    const element = event.target as HTMLElement;
    if (element.closest('input, textarea, select, button:not([data-drag-handle])')) return;
    const startX = event.clientX;
    const startY = event.clientY;
    const { width, height } = (event.currentTarget as HTMLElement).getBoundingClientRect();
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
        holdTextSelection(true);
        requestAnimationFrame(edgeScrollFrame);
      }
      const dragIds = dragRef.current?.ids ?? ids();
      const next: Drag = {
        ids: dragIds,
        x: move.clientX,
        y: move.clientY,
        target: dropTarget(move.clientX, move.clientY, dragIds),
        width,
        height,
      };
      dragRef.current = next;
      setDrag(next);
    };
    const end = (drop: boolean) => {
      if (moved) holdTextSelection(false);
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', onCancel);
      const finished = dragRef.current;
      dragRef.current = null;
      setDrag(null);
      if (mode === 'kanban' && drop && finished?.target?.kind === 'column') setSettling(finished);
      if (drop && finished?.target) applyDrop(finished.ids, finished.target);
    };
    // Near the edges the list (or the board and the column under the pointer) scrolls each frame.
    const edgeScrollFrame = () => {
      const current = dragRef.current;
      if (!current) return;
      if (mode === 'list') {
        scrollNearEdges(
          scroller.current,
          current.x,
          current.y,
          { edge: EDGE_Y, step: STEP_Y },
          { edge: EDGE_X, step: STEP_X },
        );
      } else {
        const under = document.elementFromPoint(current.x, current.y);
        scrollNearEdges(
          under?.closest<HTMLElement>('[data-stage-column]') ?? null,
          current.x,
          current.y,
          { edge: EDGE_X, step: STEP_Y },
          null,
        );
        scrollNearEdges(board.current, current.x, current.y, null, { edge: EDGE_X, step: STEP_X });
      }
      requestAnimationFrame(edgeScrollFrame);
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
      // A wobble near the shown slot keeps it, so the cards below do not jump back and forth.
      const held = dragRef.current?.target;
      const slot = board.current?.querySelector<HTMLElement>('.task-slot') ?? null;
      if (held?.kind === 'column' && holdsSlot(slot?.getBoundingClientRect() ?? null, x, y)) return held;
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
        onContextMenu={(event) => openMenu(event, task, 'stage')}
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

  /** A task's list row and kanban card answer the pointer, keys and menus alike. */
  const taskEvents = (task: Task) => ({
    onPointerDown: (event: ReactPointerEvent) => startPress(event, task),
    onClick: (event: ReactMouseEvent) => select(event, task),
    onDoubleClick: () => store.setState({ inlineTaskId: task.id }),
    onKeyDown: (event: KeyboardEvent) => onRowKey(event, task),
    onFocus: (event: FocusEvent) => event.target === event.currentTarget && setFocusId(task.id),
    onContextMenu: (event: ReactMouseEvent) => openMenu(event, task, 'row'),
  });

  const listRow = ({ task, depth, hasChildren }: (typeof rows)[number]) =>
    editingId === task.id ? (
      <li key={task.id} data-task-row={task.id}>
        {editor(task)}
      </li>
    ) : (
      <li
        key={task.id}
        className="task-row"
        data-task-row={task.id}
        data-depth={Math.min(depth, 1)}
        data-selected={selection.includes(task.id)}
        data-enter={transitions.entering.has(task.id) || undefined}
        data-drop={drag?.target?.kind === 'row' && drag.target.id === task.id ? drag.target.where : undefined}
        tabIndex={focusId === task.id || (focusId === null && rowIds[0] === task.id) ? 0 : -1}
        {...taskEvents(task)}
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
    );

  // Rows that left the list shrink out where they were.
  const leavingAfter = new Map<string | null, typeof transitions.leaving>();
  for (const leaving of transitions.leaving) {
    const list = leavingAfter.get(leaving.afterId) ?? [];
    list.push(leaving);
    leavingAfter.set(leaving.afterId, list);
  }
  const leavingRows = (afterId: string | null) =>
    (leavingAfter.get(afterId) ?? []).map(({ row, phase }) => (
      <li key={`leaving-${row.task.id}`} className="task-row" data-leave={phase} aria-hidden="true">
        <span className="task-title" data-done={row.task.status === 'done'}>
          {stripTags(row.task.title)}
        </span>
      </li>
    ));

  const listView = (
    <div className="task-list-scroller" ref={scroller} data-virtual={rowWindow.virtual}>
      <ul className="task-list" role="list" data-testid="task-list" data-drawn={rowWindow.drawnCount}>
        {leavingRows(null)}
        {rowWindow.slots.map((slot) =>
          slot.kind === 'gap' ? (
            <li key={slot.key} className="task-list-gap" aria-hidden="true" style={{ height: slot.height }} />
          ) : (
            <Fragment key={rows[slot.index].task.id}>
              {listRow(rows[slot.index])}
              {leavingRows(rows[slot.index].task.id)}
            </Fragment>
          ),
        )}
      </ul>
    </div>
  );

  const kanbanView = (
    <div className="task-kanban" ref={board}>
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
                {...taskEvents(task)}
              >
                {drag?.target?.kind === 'column' && drag.target.stage === stage && drag.target.beforeId === task.id && (
                  <div className="task-slot" style={{ height: drag.height || undefined }} />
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
            <div className="task-slot" style={{ height: drag.height || undefined }} />
          )}
        </section>
      ))}
    </div>
  );

  const menuTask = menu ? byId.get(menu.taskId) : undefined;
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
      {menuTask && menu && (
        <ContextMenu
          key={`${menu.kind}-${menu.taskId}-${menu.x}-${menu.y}`}
          label={menu.kind === 'stage' ? tasksText('menu_stage') : stripTags(menuTask.title)}
          entries={
            menu.kind === 'stage'
              ? stageMenu(menuTask, isInboxTask(menuTask, blocks, byId))
              : collectionRowMenu({ collection, task: menuTask, chatPresent: onAddToChat !== undefined, projects })
          }
          x={menu.x}
          y={menu.y}
          onPick={(entry) => runMenu(menuTask, entry)}
          onClose={closeMenu}
          renderPanel={(_entry, close) => <SchedulePanel store={store} taskIds={[menuTask.id]} onDone={close} />}
        />
      )}
      {mode === 'kanban' && (drag ?? settling) && (
        <KanbanDragGhost
          key="ghost"
          title={stripTags(byId.get((drag ?? settling)!.ids[0])?.title ?? '')}
          count={(drag ?? settling)!.ids.length}
          width={(drag ?? settling)!.width}
          x={(drag ?? settling)!.x}
          y={(drag ?? settling)!.y}
          settleTo={drag ? null : () => taskElement(settling!.ids[0])?.getBoundingClientRect()}
          onRest={() => setSettling(null)}
        />
      )}
      {drag?.target?.kind === 'calendar' && (
        <CalendarDropPreview tasks={tasks} ids={drag.ids} drop={drag.target.drop} />
      )}
      {drag && mode === 'list' && (
        <div className="task-drag-label" style={{ left: drag.x + 12, top: drag.y + 8 }}>
          {drag.ids.length > 1
            ? tasksText('drag_count', { count: drag.ids.length })
            : stripTags(tasks.find((t) => t.id === drag.ids[0])?.title ?? '')}
        </div>
      )}
    </div>
  );
}
