// A daily note: the page of one date, and its line form (one line per block)
// that the calendar's day view, the task mirror and the AI log read and write.
import type { DailyLine } from '../workspace/dailyNotes';
import { assignIds, documentMarkdown, parseLine, type NoteBlock, type NoteDocument, type NoteLink } from './blocks';
import { LINK_BOX } from './taskLinks';

export const DAILY_ID_PREFIX = 'daily:';

export interface DailyDocument {
  id: string;
  kind: 'daily';
  date: string;
  title: string;
  createdAt: string;
  updatedAt?: string;
  document: NoteDocument;
  body: string;
  links: NoteLink[];
}

/** The stored page of a date. */
export function dailyDocument(
  date: string,
  document: NoteDocument,
  fields: { title?: string; createdAt?: string; updatedAt?: string } = {},
): DailyDocument {
  const { body, links } = documentMarkdown(document.blocks);
  const page: DailyDocument = {
    id: `${DAILY_ID_PREFIX}${date}`,
    kind: 'daily',
    date,
    title: fields.title ?? date,
    createdAt: fields.createdAt ?? `${date}T00:00:00.000Z`,
    document,
    body,
    links,
  };
  if (fields.updatedAt !== undefined) page.updatedAt = fields.updatedAt;
  return page;
}

/** One block as a daily line. */
export function lineOfBlock(block: NoteBlock): DailyLine {
  const line: DailyLine = { id: block.id, text: block.text, indent: Math.floor(block.indent / 2) };
  if (block.type === 'todo') {
    line.todo = block.checked === true;
    line.doing = block.doing === true;
    line.todoPrefix = block.prefix;
    if (block.links) line.links = block.links.map((l) => ({ ...l }));
  } else {
    const markdown = block.prefix + block.text + (block.suffix ?? '');
    const leading = markdown.length - markdown.trimStart().length;
    line.text = markdown.slice(leading);
    const by = block.prefix.length - leading;
    if (block.links) line.links = block.links.map((l) => ({ ...l, start: l.start + by, end: l.end + by }));
  }
  if (block.taskId !== undefined) line.taskId = block.taskId;
  return line;
}

function lineBox(line: DailyLine): string {
  const mark = line.todo === true ? 'x' : line.doing === true ? '/' : ' ';
  const box = `[${mark}]`;
  const prefix = line.todoPrefix?.trimStart();
  if (prefix && LINK_BOX.test(prefix.replace(/^[-*] /, ''))) return prefix.replace(/\[[ xX/]?\]/, box);
  return `${box} `;
}

/** A daily line back as a block that keeps the line's id. */
export function blockOfLine(line: DailyLine): NoteBlock {
  const lead = '  '.repeat(Math.max(0, line.indent ?? 0)) + (line.todo !== undefined ? lineBox(line) : '');
  const parsed = parseLine(lead + line.text);
  const by = lead.length - parsed.prefix.length;
  const block: NoteBlock = { ...parsed, id: line.id };
  const links = (line.links ?? [])
    .map((l) => ({ ...l, start: l.start + by, end: l.end + by }))
    .filter((l) => l.start >= 0);
  if (links.length > 0) block.links = links;
  if (line.taskId !== undefined) block.taskId = line.taskId;
  return block;
}

/** The lines as a document; a repeated id becomes the id with "-2" (or the next free number). */
export function documentOfLines(lines: readonly DailyLine[], previous: readonly NoteBlock[] = []): NoteDocument {
  const seen = new Set<string>();
  const blocks = lines.map((line) => {
    let id = line.id;
    for (let n = 2; seen.has(id); n += 1) id = `${line.id}-${n}`;
    seen.add(id);
    return blockOfLine({ ...line, id });
  });
  return { schemaVersion: 1, blocks: assignIds(blocks, previous) };
}

/** The document as daily lines. */
export function linesOfDocument(document: NoteDocument): DailyLine[] {
  return document.blocks.map(lineOfBlock);
}
