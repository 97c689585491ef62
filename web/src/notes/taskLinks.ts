// Task links inside note text: "[[" title "]]", where the title may open with a
// check box ("[ ]", "[x]", "[/]") or the word TODO/DONE. One scanner finds them
// for the notes editor, the daily-note task mirror and the link index.
import { STAGE_DOING, STAGE_DONE, STAGE_TODO } from '../tasks/stages';
import type { Task } from '../workspace/records';
import type { NoteLink } from './blocks';

export const LINK_BOX = /^\[([ xX/]?)\]\s*/u;
export const LINK_KEYWORD = /^(TODO|DONE)\s+/iu;

export interface FoundLink {
  /** Offset of the opening "[[". */
  start: number;
  /** Offset after the closing "]]". */
  end: number;
  /** The text between the outer brackets. */
  inner: string;
  /** The title: box or keyword removed, nested links unwrapped, trimmed. */
  title: string;
  /** The box's mark (" " for an empty box) or the keyword in upper case; none without either. */
  marker?: string;
}

/** Where the "[[" at `open` closes, counting nested brackets up to the end of the line; -1 when it does not. */
function closingOf(text: string, open: number): number {
  let depth = 0;
  for (let i = open; i < text.length; i += 1) {
    const c = text[i];
    if (c === '\n') return -1;
    if (c === '[') depth += 1;
    else if (c === ']' && (depth -= 1) === 0) return text[i - 1] === ']' && i - 1 > open + 1 ? i + 1 : -1;
  }
  return -1;
}

/** The text with every link reduced to its title (an empty title leaves the link as it was). */
export function unwrapLinks(text: string): string {
  let out = '';
  let at = 0;
  for (const link of findLinks(text)) {
    out += text.slice(at, link.start) + link.title;
    at = link.end;
  }
  return out + text.slice(at);
}

function splitMarker(inner: string): { marker?: string; rest: string } {
  const box = LINK_BOX.exec(inner);
  if (box) return { marker: box[1] === '' ? ' ' : box[1], rest: inner.slice(box[0].length) };
  const keyword = LINK_KEYWORD.exec(inner);
  if (keyword) return { marker: keyword[1].toUpperCase(), rest: inner.slice(keyword[0].length) };
  return { rest: inner };
}

/** Every link of the text with a non-empty title, in order; nested links belong to the outer one. */
export function findLinks(text: string): FoundLink[] {
  const found: FoundLink[] = [];
  let at = 0;
  for (;;) {
    const open = text.indexOf('[[', at);
    if (open < 0) return found;
    const end = closingOf(text, open);
    if (end < 0) {
      at = open + 1;
      continue;
    }
    const inner = text.slice(open + 2, end - 2);
    const { marker, rest } = splitMarker(inner.trimStart());
    const title = unwrapLinks(rest).trim();
    if (title !== '') found.push({ start: open, end, inner, title, ...(marker !== undefined ? { marker } : {}) });
    at = end;
  }
}

export interface TaskLine {
  link: FoundLink;
  done: boolean;
  doing: boolean;
}

/** A text that is, trimmed, one task link with a box or keyword. */
export function taskLine(text: string): TaskLine | undefined {
  const trimmed = text.trim();
  const links = findLinks(trimmed);
  if (links.length !== 1) return undefined;
  const [link] = links;
  if (link.start !== 0 || link.end !== trimmed.length || link.marker === undefined) return undefined;
  const done = link.marker === 'x' || link.marker === 'X' || link.marker === 'DONE';
  return { link, done, doing: link.marker === '/' };
}

export const TASK_TARGET_PREFIX = 'task:';

/** The one task a link names: by its target "task:<id>", else by an equal title when only one task has it. */
export function taskOfLink(link: FoundLink, links: readonly NoteLink[], tasks: readonly Task[]): Task | undefined {
  const target = links.find((l) => l.start === link.start && l.end === link.end)?.targetId;
  if (target?.startsWith(TASK_TARGET_PREFIX)) {
    const id = target.slice(TASK_TARGET_PREFIX.length);
    return tasks.find((task) => task.id === id);
  }
  const named = tasks.filter((task) => task.title === link.title);
  return named.length === 1 ? named[0] : undefined;
}

export interface StageChange {
  taskId: string;
  stage: string;
}

function markerState(marker: string | undefined): string {
  if (marker === 'x' || marker === 'X' || marker === 'DONE') return STAGE_DONE;
  if (marker === '/') return STAGE_DOING;
  return STAGE_TODO;
}

/**
 * The stage changes a saved page asks of its tasks: every task link whose box or keyword differs from the
 * link with the same title in the previous text, and that names exactly one task.
 */
export function taskStageChanges(
  previous: string,
  next: string,
  links: readonly NoteLink[],
  tasks: readonly Task[],
): StageChange[] {
  const before = new Map<string, string | undefined>();
  for (const link of findLinks(previous)) if (!before.has(link.title)) before.set(link.title, link.marker);
  const changes: StageChange[] = [];
  for (const link of findLinks(next)) {
    if (link.marker === undefined || !before.has(link.title)) continue;
    if (markerState(before.get(link.title)) === markerState(link.marker)) continue;
    const task = taskOfLink(link, links, tasks);
    if (task && !changes.some((c) => c.taskId === task.id))
      changes.push({ taskId: task.id, stage: markerState(link.marker) });
  }
  return changes;
}

function isDone(task: Task): boolean {
  return task.status === 'done' || task.inboxStage === STAGE_DONE;
}

/** The link text a task line should hold for its task now. */
function taskLinkText(link: FoundLink, task: Task): string {
  const keyword = LINK_KEYWORD.test(link.inner.trimStart());
  const doing = !isDone(task) && task.inboxStage === STAGE_DOING;
  if (keyword && !doing) return `[[${isDone(task) ? 'DONE' : 'TODO'} ${task.title}]]`;
  const mark = isDone(task) ? 'x' : doing ? '/' : ' ';
  return `[[[${mark}] ${task.title}]]`;
}

function renamedTask(
  link: FoundLink,
  tasks: readonly Task[],
  titlesBefore: ReadonlyMap<string, string>,
): Task | undefined {
  for (const [id, title] of titlesBefore) {
    if (title !== link.title) continue;
    const task = tasks.find((t) => t.id === id);
    if (task) return task;
  }
  return undefined;
}

/**
 * The text after tasks changed: each task link naming one task is rewritten from that task (a renamed task's
 * link takes the new title; a task line takes its box or keyword from the task's stage). Link offsets follow.
 * `titlesBefore` maps task ids to their former titles, so links written with an old title are still found.
 */
export function rewriteTaskLinks(
  text: string,
  links: readonly NoteLink[],
  tasks: readonly Task[],
  titlesBefore: ReadonlyMap<string, string> = new Map(),
): { text: string; links: NoteLink[] } {
  const line = taskLine(text);
  const leading = text.length - text.trimStart().length;
  let out = '';
  let at = 0;
  let shifted: NoteLink[] = links.map((l) => ({ ...l }));
  for (const link of findLinks(text)) {
    const task = taskOfLink(link, links, tasks) ?? renamedTask(link, tasks, titlesBefore);
    if (!task) continue;
    const isTheLine = line !== undefined && line.link.start + leading === link.start;
    let replacement: string;
    if (isTheLine) replacement = taskLinkText(link, task);
    else if (link.title !== task.title && link.inner.endsWith(link.title))
      replacement = `[[${link.inner.slice(0, link.inner.length - link.title.length)}${task.title}]]`;
    else continue;
    if (replacement === text.slice(link.start, link.end)) continue;
    const delta = replacement.length - (link.end - link.start);
    const start = link.start + (out.length - at);
    out += text.slice(at, link.start) + replacement;
    at = link.end;
    shifted = shifted.map((l) => {
      if (l.start === start && l.end === start + (link.end - link.start)) return { ...l, end: l.end + delta };
      if (l.start >= start + (link.end - link.start)) return { ...l, start: l.start + delta, end: l.end + delta };
      return l;
    });
  }
  return { text: out + text.slice(at), links: shifted };
}
