// Links of notes and daily lines: "[[title]]" in a text links to the note of
// that title. Links to other kinds ("task:", "project:", "block:",
// "external:") are placed by their editors and kept while their range still
// lies inside the text.
import { dailyLines, type DailyLine, type NoteLink } from './dailyNotes';
import type { ItemSet } from './itemSet';
import { isPlainObject } from './records';

const OTHER_KINDS = /^(?:task|project|block|external):/u;

function titleIndex(notes: readonly unknown[]): Map<string, string> {
  const byTitle = new Map<string, string>();
  for (const note of notes) {
    if (!isPlainObject(note) || typeof note.id !== 'string' || typeof note.title !== 'string') continue;
    if (!byTitle.has(note.title)) byTitle.set(note.title, note.id);
  }
  return byTitle;
}

/** The links of one text: its "[[title]]" links that name a note, then the kept links of other kinds. */
export function linksOfText(text: string, previous: unknown, byTitle: ReadonlyMap<string, string>): NoteLink[] {
  const links: NoteLink[] = [];
  const pattern = /\[\[([^[\]\n]+)\]\]/gu;
  for (let match = pattern.exec(text); match; match = pattern.exec(text)) {
    const targetId = byTitle.get(match[1].trim());
    if (targetId !== undefined) links.push({ start: match.index, end: match.index + match[0].length, targetId });
  }
  if (Array.isArray(previous)) {
    for (const link of previous as unknown[]) {
      if (!isPlainObject(link) || typeof link.targetId !== 'string' || !OTHER_KINDS.test(link.targetId)) continue;
      const { start, end } = link;
      if (typeof start === 'number' && typeof end === 'number' && start >= 0 && end <= text.length && start < end)
        links.push({ start, end, targetId: link.targetId });
    }
  }
  return links.sort((a, b) => a.start - b.start);
}

function withLinks<T extends { links?: unknown }>(item: T, links: NoteLink[]): T {
  const next = { ...item };
  if (links.length > 0) next.links = links;
  else delete next.links;
  return next;
}

function pageWithLinks(lines: DailyLine[], byTitle: ReadonlyMap<string, string>): DailyLine[] {
  return lines.map((line) => withLinks(line, linksOfText(line.text, line.links, byTitle)));
}

/** Replaces the lines of one day's page and rebuilds their links. */
export function setDailyLines(workspace: ItemSet, date: string, lines: DailyLine[]): ItemSet {
  const page = pageWithLinks(lines, titleIndex(workspace.notes));
  return { ...workspace, dailyNotes: { ...workspace.dailyNotes, [date]: page } };
}

/** Recomputes the links of every note and every daily line. */
export function rebuildNoteLinks(workspace: ItemSet): ItemSet {
  const byTitle = titleIndex(workspace.notes);
  const notes = workspace.notes.map((note) =>
    isPlainObject(note) && typeof note.body === 'string'
      ? withLinks(note, linksOfText(note.body, note.links, byTitle))
      : note,
  );
  const dailyNotes: Record<string, unknown> = {};
  for (const date of Object.keys(workspace.dailyNotes))
    dailyNotes[date] = pageWithLinks(dailyLines(workspace.dailyNotes, date), byTitle);
  return { ...workspace, notes, dailyNotes };
}
