// Pages stored as blocks: a note or a daily note travels as one page record
// (no text of its own) plus one record per block of its document. Both ways
// are here, so that what goes out and what comes back are one rule: a note
// is stored as blocks only when its blocks give back exactly its text and
// links, a day as the blocks its view shows for its lines; anything else is
// refused ("invalid_blocks") and stays where it is, since a lossy conversion
// would reach every device.
import { documentFromMarkdown, documentMarkdown, isNoteDocument, type NoteBlock } from '../notes/blocks';
import { dailyDocument, documentOfLines, lineOfBlock } from '../notes/daily';
import type { DailyLine } from '../workspace/dailyNotes';
import { isPlainObject } from '../workspace/records';
import { deviceOnlyMembers, sameValue } from './entities';
import { assignOrderKeys, compareOrdered, readOrderKey } from './orderKeys';

type Json = Record<string, unknown>;

/** The block format in which pages travel as page and block records. */
export const BLOCK_FORMAT = 2;

/** Members of a note that its blocks carry instead, or that the page record leaves out. */
const NOTE_TEXT_MEMBERS = ['body', 'links', 'document', 'cloudPosition'] as const;

export interface PageBlocks {
  /** The page record's data. */
  page: Json;
  /** Each block with its `cloudPosition`, in page order. */
  blocks: Json[];
}

function without(record: Json, keys: readonly string[]): Json {
  const out: Json = {};
  for (const [key, value] of Object.entries(record)) if (!keys.includes(key)) out[key] = value;
  return out;
}

/** Where a block without a position of its own may take one (the backend's copy of the same block). */
export type PositionHint = (blockId: string) => unknown;

/** Blocks with their order kept in `cloudPosition` (kept keys stay, others get new ones). */
function positioned(blocks: readonly Json[], hint?: PositionHint): Json[] {
  const position = (block: Json) => block.cloudPosition ?? hint?.(String(block.id));
  const keys = assignOrderKeys(blocks.map((block) => ({ id: String(block.id), position: position(block) })));
  return blocks.map((block, index) => ({ ...without(block, ['cloudPosition']), cloudPosition: keys[index] }));
}

/** Blocks in the order their `cloudPosition` gives (then by id). */
export function orderedBlocks(blocks: readonly Json[]): Json[] {
  return blocks
    .map((block) => ({ block, key: readOrderKey(block.cloudPosition), id: String(block.id) }))
    .sort(compareOrdered)
    .map((entry) => entry.block);
}

const linksOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/**
 * The document a note's blocks come from: its stored document, or its text
 * parsed when it has none. Null when that document would not give back the
 * note's text and links.
 */
function noteBlocks(note: Json): Json[] | null {
  const body = note.body;
  if (body !== undefined && typeof body !== 'string') return null;
  let document: unknown = note.document;
  if (document === undefined) {
    if (typeof body !== 'string') return null;
    document = documentFromMarkdown(body, linksOf(note.links) as never);
  }
  if (!isNoteDocument(document)) return null;
  const blocks = document.blocks as unknown as Json[];
  if (typeof body === 'string') {
    const form = documentMarkdown(document.blocks);
    if (form.body !== body || !sameValue(form.links, linksOf(note.links))) return null;
  }
  return blocks;
}

/** A note as a page record and its blocks; null when it cannot be stored as blocks. */
export function notePageBlocks(note: Json, hint?: PositionHint): PageBlocks | null {
  if (typeof note.id !== 'string') return null;
  const blocks = noteBlocks(note);
  if (!blocks) return null;
  return {
    page: { ...without(note, NOTE_TEXT_MEMBERS), blockFormat: BLOCK_FORMAT },
    blocks: positioned(blocks, hint),
  };
}

/**
 * A note from its page record and blocks; members that never leave the
 * device come from the local note when there is one.
 */
export function noteFromPageBlocks(local: Json | undefined, page: Json, blocks: readonly Json[]): Json {
  const ordered = orderedBlocks(blocks) as unknown as NoteBlock[];
  const { body, links } = documentMarkdown(ordered);
  const note: Json = { ...deviceOnlyMembers(local ?? {}), ...without(page, ['blockFormat', ...NOTE_TEXT_MEMBERS]) };
  note.document = { schemaVersion: 1, blocks: ordered };
  note.body = body;
  // An empty link list is written only where the note had one, so a note comes back as it went.
  if (links.length > 0 || (local !== undefined && 'links' in local)) note.links = links;
  return note;
}

/** A daily line as stored, with the defaults the line form reads it with. */
function normalLine(line: Json): Json {
  return { ...line, indent: typeof line.indent === 'number' ? line.indent : 0 };
}

/** A block as its daily line, keeping its position so the day keeps its order keys. */
function lineOf(block: Json): Json {
  const line = lineOfBlock(block as unknown as NoteBlock) as unknown as Json;
  if (block.cloudPosition !== undefined) line.cloudPosition = block.cloudPosition;
  return line;
}

/** What a daily line holds; a line with anything else would lose it as a block. */
const LINE_MEMBERS = new Set([
  'id',
  'text',
  'indent',
  'todo',
  'doing',
  'todoPrefix',
  'taskId',
  'links',
  'cloudPosition',
]);

const withoutPositions = (blocks: readonly Json[]) =>
  blocks.map((block) => Object.fromEntries(Object.entries(block).filter(([key]) => key !== 'cloudPosition')));

/**
 * The blocks of a day's lines: the blocks the day view itself shows for them
 * (a repeated id takes "-2", a line that reads as a todo is one). Null when a
 * line holds something a block cannot, or when the blocks would not read
 * back as themselves once written as lines again.
 */
export function blocksOfLines(lines: readonly unknown[]): Json[] | null {
  const readable = (line: unknown) =>
    isPlainObject(line) &&
    typeof line.id === 'string' &&
    typeof line.text === 'string' &&
    Object.keys(line).every((key) => LINE_MEMBERS.has(key));
  if (!lines.every(readable)) return null;
  const source = (lines as Json[]).map(normalLine);
  let blocks: Json[];
  let again: Json[];
  try {
    blocks = documentOfLines(source as unknown as DailyLine[]).blocks as unknown as Json[];
    again = documentOfLines(blocks.map(lineOf) as unknown as DailyLine[]).blocks as unknown as Json[];
  } catch {
    return null;
  }
  if (!sameValue(withoutPositions(again), withoutPositions(blocks))) return null;
  return blocks.map((block, index) =>
    source[index].cloudPosition !== undefined ? { ...block, cloudPosition: source[index].cloudPosition } : block,
  );
}

/** A day's lines from its blocks. */
export function linesOfBlocks(blocks: readonly Json[]): Json[] {
  return orderedBlocks(blocks).map(lineOf);
}

export interface DailySource {
  date: string;
  /** The day's lines, when the workspace keeps days as lines. */
  lines?: readonly unknown[];
  /** The day's stored page (`dailyDocuments`), if any. */
  page: Json;
}

/** A daily note as a page record and its blocks; null when it cannot be stored as blocks. */
export function dailyPageBlocks(source: DailySource, hint?: PositionHint): PageBlocks | null {
  const { date, page } = source;
  let blocks: Json[] | null;
  if (source.lines !== undefined) blocks = blocksOfLines(source.lines);
  else if (page.document !== undefined || typeof page.body === 'string') blocks = noteBlocks(page);
  else blocks = blocksOfLines(Array.isArray(page.lines) ? page.lines : []);
  if (!blocks) return null;
  const data: Json = { date, blockFormat: BLOCK_FORMAT, title: page.title ?? '', createdAt: page.createdAt ?? null };
  if (page.updatedAt !== undefined) data.updatedAt = page.updatedAt;
  return { page: data, blocks: positioned(blocks, hint) };
}

/** A day's stored page rebuilt from its page record and blocks (for workspaces that keep days as pages). */
export function dailyDocumentFromPageBlocks(local: Json | undefined, page: Json, blocks: readonly Json[]): Json {
  const ordered = orderedBlocks(blocks) as unknown as NoteBlock[];
  const fields: { title?: string; createdAt?: string; updatedAt?: string } = {};
  if (typeof page.title === 'string') fields.title = page.title;
  if (typeof page.createdAt === 'string') fields.createdAt = page.createdAt;
  if (typeof page.updatedAt === 'string') fields.updatedAt = page.updatedAt;
  const rebuilt = dailyDocument(String(page.date), { schemaVersion: 1, blocks: ordered }, fields) as unknown as Json;
  const out: Json = { ...(local ?? {}), ...rebuilt, title: page.title, createdAt: page.createdAt };
  if (page.updatedAt === undefined) delete out.updatedAt;
  return out;
}
