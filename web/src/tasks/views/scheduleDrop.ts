// Dropping a task onto a day column of the calendar's time grid makes it a
// confirmed time block there. The grid's day columns span the whole day and
// carry their date (`data-testid="calendar-day-column"`, `data-date`). The
// block goes through the calendar's block save, which writes it to a calendar
// when it is bound to one.
import type { BlockSave } from '../../calendar/blocks/blockSave';
import { calendarControllerOf } from '../../calendar/controller';
import { calendarText } from '../../calendar/texts';
import type { Task } from '../../workspace/records';
import type { WorkspaceStore } from '../../workspace/store';
import { stripTags } from '../capture';

const SNAP_MINUTES = 15;
const DAY_MINUTES = 24 * 60;

export interface CalendarDrop {
  date: string;
  startMin: number;
}

/** The day and the quarter hour under the pointer, when it is over a day column of the grid. */
export function calendarDropAt(element: Element | null, clientY: number): CalendarDrop | null {
  const column = element?.closest<HTMLElement>('[data-testid="calendar-day-column"]');
  const date = column?.dataset.date;
  if (!column || !date) return null;
  const box = column.getBoundingClientRect();
  if (box.height <= 0) return null;
  const minute = ((clientY - box.top) / box.height) * DAY_MINUTES;
  const startMin = Math.min(DAY_MINUTES - SNAP_MINUTES, Math.max(0, Math.round(minute / SNAP_MINUTES) * SNAP_MINUTES));
  return { date, startMin };
}

/** Where each task goes: one after the other from the drop's time, each for its hours (1 without). */
export function dropSpans(
  tasks: readonly Task[],
  ids: readonly string[],
  drop: CalendarDrop,
): { task: Task; startMin: number; endMin: number }[] {
  const spans: { task: Task; startMin: number; endMin: number }[] = [];
  let start = drop.startMin;
  for (const id of ids) {
    const task = tasks.find((each) => each.id === id);
    if (!task) continue;
    const minutes = Math.max(SNAP_MINUTES, Math.round(((task.hours || 1) * 60) / SNAP_MINUTES) * SNAP_MINUTES);
    const endMin = Math.min(DAY_MINUTES, start + minutes);
    spans.push({ task, startMin: start, endMin });
    start = endMin;
  }
  return spans;
}

/** Puts the tasks on the calendar as `dropSpans` places them. */
export function scheduleTasks(
  store: WorkspaceStore,
  ids: readonly string[],
  drop: CalendarDrop,
  save: BlockSave['saveTaskCalendarBlock'] = calendarControllerOf(store).blocks.saveTaskCalendarBlock,
): void {
  for (const { task, startMin: start, endMin } of dropSpans(store.getState().tasks, ids, drop)) {
    const id = task.id;
    let blockId: string | null = null;
    save(
      {
        title: stripTags(task.title).trim() || calendarText('new_block_title'),
        date: drop.date,
        startMin: start,
        endMin,
        category: 'focus',
        kind: 'task',
        taskId: task.id,
        ...(task.projectId !== '' ? { projectId: task.projectId } : {}),
      },
      undefined,
      { queue: true, persist: true, onStaged: (staged) => (blockId = staged) },
    ).catch(() => undefined); // shown on the block and as the calendar's error
    if (blockId === null) continue;
    const placed: string = blockId;
    store.setState((state) => ({
      tasks: state.tasks.map((each) =>
        each.id === id
          ? { ...each, blockId: each.blockId ?? placed, status: each.status === 'done' ? 'done' : 'scheduled' }
          : each,
      ),
    }));
  }
}

const stopSelecting = (event: Event) => event.preventDefault();

/**
 * While a task is dragged the page's text is not selected: the press that
 * picked the task up would otherwise select everything the pointer passes.
 */
export function holdTextSelection(hold: boolean): void {
  const root = document.documentElement;
  if (hold) {
    window.getSelection()?.removeAllRanges();
    root.dataset.taskDragging = 'true';
    document.addEventListener('selectstart', stopSelecting);
  } else {
    delete root.dataset.taskDragging;
    document.removeEventListener('selectstart', stopSelecting);
  }
}
