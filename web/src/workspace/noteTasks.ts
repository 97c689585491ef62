// Tasks mirrored from daily notes: every to-do line of a day that names a task
// stands for that task. Editing the line refreshes the task; changing the task's
// title, completion or stage, or removing it, changes the line. The store keeps
// both sides together through one subscription, so every writer (the task views,
// the task sync, the assistant) gets the mirroring without doing anything.
import { LINK_BOX, LINK_KEYWORD, unwrapLinks } from '../notes/taskLinks';
import { parse, titleWithTags } from '../tasks/capture';
import { STAGE_DOING, STAGE_DONE, STAGE_TODO } from '../tasks/stages';
import { dailyLines, type DailyLine } from './dailyNotes';
import type { Task } from './records';
import type { WorkspaceStore } from './store';

function withoutMarker(text: string): string {
  return text.replace(LINK_BOX, '').replace(LINK_KEYWORD, '');
}

/** A line's text as a task title: no check box or TODO/DONE word, page links reduced to their titles. */
export function noteLineTitle(text: string): string {
  return unwrapLinks(withoutMarker(text.trim())).trim();
}

/** A line that stands for a task: it names one, its done mark is set or cleared, and it has text. */
function isTaskLine(line: DailyLine): line is DailyLine & { taskId: string; todo: boolean } {
  return (
    typeof line.taskId === 'string' && line.taskId !== '' && typeof line.todo === 'boolean' && line.text.trim() !== ''
  );
}

function hasTimeBoxes(task: Task | undefined): boolean {
  return task !== undefined && (task.blockId !== undefined || (task.blockIds?.length ?? 0) > 0);
}

function sameTask(a: Task, b: Task): boolean {
  const keys = new Set([...Object.keys(a), ...Object.keys(b)]);
  for (const key of keys) if (JSON.stringify(a[key]) !== JSON.stringify(b[key])) return false;
  return true;
}

/** The task a line stands for, made from the line and what the existing task keeps. */
export function taskFromLine(date: string, line: DailyLine & { taskId: string; todo: boolean }, existing?: Task): Task {
  const parsed = parse(noteLineTitle(line.text), 'task');
  const title = titleWithTags(parsed);
  const done = line.todo;
  const task: Task = {
    ...existing,
    id: line.taskId,
    origin: 'note',
    projectId: existing?.projectId ?? '',
    title: title === '' ? noteLineTitle(line.text) : title,
    hours: existing?.hours ?? (parsed.durationMinutes !== null ? parsed.durationMinutes / 60 : 1),
    status: done ? 'done' : hasTimeBoxes(existing) ? 'scheduled' : 'unscheduled',
    inboxStage: done ? STAGE_DONE : line.doing === true ? STAGE_DOING : STAGE_TODO,
    createdAt: existing?.createdAt ?? `${date}T00:00:00`,
    noteSource: { date, lineId: line.id },
  };
  if (done) task.doneOn = existing?.doneOn ?? date;
  else delete task.doneOn;
  return existing && sameTask(existing, task) ? existing : task;
}

/**
 * The tasks with the mirrored ones of the given days made or refreshed from their lines.
 * A mirrored task of one of those days whose line is gone goes with it; other tasks stay
 * the same objects. Gives the same list when nothing changed.
 */
export function tasksFromDailyNotes(
  tasks: readonly Task[],
  dailyNotes: Record<string, unknown>,
  dates: readonly string[],
): readonly Task[] {
  const byId = new Map(tasks.map((task) => [task.id, task]));
  const fromLines = new Map<string, Task>();
  for (const date of dates) {
    for (const line of dailyLines(dailyNotes, date)) {
      if (!isTaskLine(line) || fromLines.has(line.taskId)) continue;
      fromLines.set(line.taskId, taskFromLine(date, line, byId.get(line.taskId)));
    }
  }
  const changedDates = new Set(dates);
  let changed = false;
  const next: Task[] = [];
  for (const task of tasks) {
    const made = fromLines.get(task.id);
    if (made) {
      fromLines.delete(task.id);
      changed ||= made !== task;
      next.push(made);
    } else if (task.noteSource && changedDates.has(task.noteSource.date)) {
      changed = true; // its line is gone
    } else {
      next.push(task);
    }
  }
  for (const made of fromLines.values()) {
    changed = true;
    next.push(made);
  }
  return changed ? next : tasks;
}

/** The line as the task now says: title as text, done and doing marks from its completion and stage. */
function lineForTask(line: DailyLine, task: Task, titleChanged: boolean): DailyLine {
  const done = task.status === 'done';
  const doing = !done && task.inboxStage === STAGE_DOING;
  const next: DailyLine = { ...line, todo: done };
  if (doing) next.doing = true;
  else delete next.doing;
  if (titleChanged) {
    next.text = task.title;
    delete next.links;
  }
  return next;
}

/** The daily notes after tasks that mirror lines changed or went; the same object when no line changes. */
export function dailyNotesFollowingTasks(
  dailyNotes: Record<string, unknown>,
  before: readonly Task[],
  after: readonly Task[],
): Record<string, unknown> {
  const now = new Map(after.map((task) => [task.id, task]));
  const edits = new Map<string, Map<string, Task | undefined>>();
  for (const task of before) {
    if (!task.noteSource) continue;
    const current = now.get(task.id);
    if (current === task) continue;
    const { date, lineId } = task.noteSource;
    if (!edits.has(date)) edits.set(date, new Map());
    edits.get(date)!.set(lineId, current);
  }
  if (edits.size === 0) return dailyNotes;
  let notes = dailyNotes;
  for (const [date, byLine] of edits) {
    const stored = dailyNotes[date];
    if (!Array.isArray(stored)) continue;
    const before = byId(stored);
    let changed = false;
    const lines: unknown[] = [];
    for (const line of stored as DailyLine[]) {
      if (!byLine.has(line?.id)) {
        lines.push(line);
        continue;
      }
      const task = byLine.get(line.id);
      if (!task) {
        changed = true;
        continue;
      }
      const formerTitle = before.get(line.id);
      const titleChanged = formerTitle !== undefined && formerTitle !== task.title;
      const next = lineForTask(line, task, titleChanged);
      if (JSON.stringify(next) !== JSON.stringify(line)) changed = true;
      lines.push(next);
    }
    if (changed) notes = { ...notes, [date]: lines };
  }
  return notes;

  // The title each line's task had before, by line id.
  function byId(lines: unknown[]): Map<string, string> {
    const titles = new Map<string, string>();
    const former = new Map(before.map((task) => [task.id, task]));
    for (const line of lines as DailyLine[]) {
      const task = typeof line?.taskId === 'string' ? former.get(line.taskId) : undefined;
      if (task) titles.set(line.id, task.title);
    }
    return titles;
  }
}

/** Dates whose lines changed between two daily-note records. */
function changedDates(next: Record<string, unknown>, previous: Record<string, unknown>): string[] {
  const dates = new Set([...Object.keys(next), ...Object.keys(previous)]);
  return [...dates].filter((date) => next[date] !== previous[date]);
}

/** Keeps the store's mirrored tasks and their daily-note lines together; gives the function that stops it. */
export function mirrorNoteTasks(store: WorkspaceStore): () => void {
  return store.subscribe((next, previous) => {
    if (next.dailyNotes !== previous.dailyNotes) {
      const tasks = tasksFromDailyNotes(
        next.tasks,
        next.dailyNotes,
        changedDates(next.dailyNotes, previous.dailyNotes),
      );
      if (tasks !== next.tasks) store.setState({ tasks: tasks as Task[] });
    } else if (next.tasks !== previous.tasks) {
      const dailyNotes = dailyNotesFollowingTasks(next.dailyNotes, previous.tasks, next.tasks);
      if (dailyNotes !== next.dailyNotes) store.setState({ dailyNotes });
    }
  });
}
