// The timeline plugin's entries: status changes of tasks and check-box lines,
// derived from the workspace after each change and appended to the plugin's
// storage key `entries`; and the page's filters, labels and paging.
import { plainText } from '../plugins/plainText';
import { STAGE_DOING, STAGE_DONE, STAGE_IDEA, STAGE_TODO, taskStage } from '../tasks/stages';
import type { WorkspaceState } from '../workspace/state';

export const timelineStatuses = ['idea', 'todo', 'doing', 'done', 'scheduled'] as const;
export type TimelineStatus = (typeof timelineStatuses)[number];
export type TimelineTarget = 'task' | 'note' | 'day';

export interface TimelineItem {
  key: string;
  title: string;
  targetId: string;
  target: TimelineTarget;
  status: TimelineStatus;
  tags: string[];
  projectId?: string;
  projectName?: string;
}

export interface TimelineEntry extends TimelineItem {
  id: string;
  at: number;
  before: TimelineStatus;
}

const isStatus = (v: unknown): v is TimelineStatus =>
  typeof v === 'string' && (timelineStatuses as readonly string[]).includes(v);
const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** A check box at the start of a line: "[ ]", "[x]", "[/]", after an optional list mark. */
const CHECK_BOX = /^\s*(?:[-*+]\s+)?\[([ xX/])\]\s+(.*)$/u;
const TAG = /(?:^|\s)#([^\s#]+)/gu;

function checkBox(text: string): { status: TimelineStatus; title: string } | undefined {
  const found = CHECK_BOX.exec(text);
  if (!found) return undefined;
  const mark = found[1];
  const status: TimelineStatus = mark === 'x' || mark === 'X' ? 'done' : mark === '/' ? 'doing' : 'todo';
  return { status, title: found[2].trim() };
}

function tagsOf(text: string): string[] {
  return [...text.matchAll(TAG)].map((m) => m[1]);
}

function taskStatus(task: { status: string; inboxStage?: string }): TimelineStatus | undefined {
  if (task.status === 'scheduled') return 'scheduled';
  switch (taskStage(task)) {
    case STAGE_DONE:
      return 'done';
    case STAGE_DOING:
      return 'doing';
    case STAGE_TODO:
      return 'todo';
    case STAGE_IDEA:
      return 'idea';
    default:
      return undefined;
  }
}

const WELCOME_GUIDE_PREFIX = 'welcome-guide-';
const WELCOME_GUIDE_TASK = 'welcome-guide-task';

/**
 * Keys of the to-do lines of one page: its cleaned text and the how-manieth
 * line of that text it is, so that a line keeps its key when others are added
 * above it.
 */
function todoKeys(target: string, id: string): (title: string) => string {
  const seen = new Map<string, number>();
  return (title) => {
    const text = plainText(title);
    const occurrence = seen.get(text) ?? 0;
    seen.set(text, occurrence + 1);
    return `${target}:${id}:todo:${text}:${occurrence}`;
  };
}

/** Every trackable item of the workspace, by key. */
export function deriveTimelineItems(state: WorkspaceState): Map<string, TimelineItem> {
  const items = new Map<string, TimelineItem>();
  const projects = new Map(state.projects.map((p) => [p.id, p.name]));
  for (const task of state.tasks) {
    const status = taskStatus(task);
    if (!status) continue;
    const projectName = projects.get(task.projectId);
    const project = projectName ? { projectId: task.projectId, projectName } : {};
    items.set(`task:${task.id}`, {
      key: `task:${task.id}`,
      title: task.title,
      targetId: task.id,
      target: 'task',
      status,
      tags: [...(task.sourceTags ?? [])],
      ...project,
    });
    const taskLine = todoKeys('task', task.id);
    (task.notes ?? '').split('\n').forEach((line) => {
      const box = checkBox(line);
      if (!box || line.includes('[[')) return;
      const key = taskLine(box.title);
      items.set(key, {
        key,
        title: box.title,
        targetId: task.id,
        target: 'task',
        status: box.status,
        tags: tagsOf(line),
        ...project,
      });
    });
  }
  for (const note of state.notes) {
    if (!isObject(note) || typeof note.id !== 'string') continue;
    const noteId = note.id;
    const body = typeof note.body === 'string' ? note.body : typeof note.content === 'string' ? note.content : '';
    const noteLine = todoKeys('note', noteId);
    body.split('\n').forEach((line) => {
      const box = checkBox(line);
      if (!box || line.includes('[[')) return;
      const key = noteLine(box.title);
      items.set(key, {
        key,
        title: box.title,
        targetId: noteId,
        target: 'note',
        status: box.status,
        tags: tagsOf(line),
      });
    });
  }
  for (const [date, lines] of Object.entries(state.dailyNotes)) {
    if (!Array.isArray(lines)) continue;
    for (const line of lines) {
      if (!isObject(line) || typeof line.text !== 'string' || typeof line.id !== 'string') continue;
      // A to-do line carries its box in `todo` (checked) and `doing`; a line
      // that stands for a task is that task's, counted with it.
      if (typeof line.taskId === 'string' || line.text.includes('[[')) continue;
      const box =
        typeof line.todo === 'boolean'
          ? {
              status: (line.todo ? 'done' : line.doing === true ? 'doing' : 'todo') as TimelineStatus,
              title: line.text,
            }
          : checkBox(line.text);
      if (!box) continue;
      const key = `day:${date}:${line.id}`;
      // The welcome guide's practice lines stand for its one guide task.
      const guide = line.id.startsWith(WELCOME_GUIDE_PREFIX);
      items.set(key, {
        key,
        title: box.title,
        targetId: guide ? WELCOME_GUIDE_TASK : date,
        target: guide ? 'task' : 'day',
        status: box.status,
        tags: tagsOf(line.text),
      });
    }
  }
  return items;
}

/** Entries for the items whose status changed since the previous derivation. */
export function changedEntries(
  previous: Map<string, TimelineItem>,
  next: Map<string, TimelineItem>,
  at: number,
  newId: () => string,
): TimelineEntry[] {
  const entries: TimelineEntry[] = [];
  for (const [key, item] of next) {
    const before = previous.get(key);
    if (!before || before.status === item.status) continue;
    entries.push({ ...item, id: newId(), at, before: before.status });
  }
  return entries;
}

/** The stored entries that are whole and valid, newest first. */
export function readEntries(stored: unknown): TimelineEntry[] {
  if (!Array.isArray(stored)) return [];
  const valid = stored.filter(
    (e): e is TimelineEntry =>
      isObject(e) &&
      typeof e.id === 'string' &&
      typeof e.key === 'string' &&
      typeof e.at === 'number' &&
      typeof e.title === 'string' &&
      typeof e.targetId === 'string' &&
      (e.target === 'task' || e.target === 'note' || e.target === 'day') &&
      isStatus(e.status) &&
      isStatus(e.before) &&
      Array.isArray(e.tags) &&
      e.tags.every((t) => typeof t === 'string') &&
      (e.projectId === undefined || typeof e.projectId === 'string') &&
      (e.projectName === undefined || typeof e.projectName === 'string'),
  );
  return valid.sort((a, b) => b.at - a.at);
}

export type TimelineKind = 'all' | 'done' | 'task' | 'todo';
export type TimelineLabel = 'completed' | 'reopened' | 'started' | 'scheduled' | 'idea' | 'promoted' | 'pending';

export function entryLabel(entry: Pick<TimelineEntry, 'status' | 'before'>): TimelineLabel {
  if (entry.status === 'done') return 'completed';
  if (entry.before === 'done') return 'reopened';
  if (entry.status === 'doing') return 'started';
  if (entry.status === 'scheduled') return 'scheduled';
  if (entry.status === 'idea') return 'idea';
  if (entry.before === 'idea') return 'promoted';
  return 'pending';
}

export interface TimelineFilter {
  kind: TimelineKind;
  /** "project:<name>" or "tag:<tag>"; empty for none. */
  choice: string;
  query: string;
}

export function filterOptions(entries: TimelineEntry[]): string[] {
  const options: string[] = [];
  const add = (o: string) => !options.includes(o) && options.push(o);
  for (const e of entries) {
    if (e.projectName) add(`project:${e.projectName}`);
    for (const tag of e.tags) add(`tag:${tag}`);
  }
  return options;
}

export function filterEntries(entries: TimelineEntry[], filter: TimelineFilter): TimelineEntry[] {
  const query = filter.query.trim().toLowerCase();
  return entries.filter((e) => {
    const isTask = e.key === `task:${e.targetId}`;
    if (filter.kind === 'done' && e.status !== 'done') return false;
    if (filter.kind === 'task' && !isTask) return false;
    if (filter.kind === 'todo' && isTask) return false;
    if (filter.choice.startsWith('project:') && e.projectName !== filter.choice.slice(8)) return false;
    if (filter.choice.startsWith('tag:') && !e.tags.includes(filter.choice.slice(4))) return false;
    if (query && !`${e.title} ${e.projectName ?? ''} ${e.tags.join(' ')}`.toLowerCase().includes(query)) return false;
    return true;
  });
}

export const TIMELINE_PAGE = 100;

/** Entries grouped by the local year and month of `at`, in order. */
export function groupByMonth(entries: TimelineEntry[]): { year: number; month: number; entries: TimelineEntry[] }[] {
  const groups: { year: number; month: number; entries: TimelineEntry[] }[] = [];
  for (const e of entries) {
    const d = new Date(e.at);
    const last = groups[groups.length - 1];
    if (last && last.year === d.getFullYear() && last.month === d.getMonth()) last.entries.push(e);
    else groups.push({ year: d.getFullYear(), month: d.getMonth(), entries: [e] });
  }
  return groups;
}
