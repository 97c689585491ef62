// The note document: a page as typed blocks, and the one grammar that turns
// Markdown text into blocks and back. Every reader of note text (the notes
// editor, daily notes, the AI log, the task mirror) goes through this file, so
// a line means the same thing everywhere.
import type { NoteLink } from '../workspace/dailyNotes';

export type { NoteLink };

export const BLOCK_TYPES = ['p', 'h1', 'h2', 'h3', 'ul', 'todo', 'quote', 'code', 'markdown'] as const;
export type BlockType = (typeof BLOCK_TYPES)[number];

export interface BodyCrdt {
  version: number;
  scope: string;
  seed: string;
  update: string;
}

export interface NoteBlock {
  id: string;
  type: BlockType;
  /** The block's own text, without its Markdown marker. */
  text: string;
  /** The exact Markdown before `text` on the line; for code the opening fence line and a line feed. */
  prefix: string;
  /** Code only: a line feed and the closing fence. */
  suffix?: string;
  indent: number;
  checked?: boolean;
  doing?: boolean;
  language?: string;
  /** Offsets into `text`. */
  links?: NoteLink[];
  taskId?: string;
  cloudPosition?: string;
  bodyCrdt?: BodyCrdt;
}

export interface NoteDocument {
  schemaVersion: 1;
  blocks: NoteBlock[];
}

/** A block as parsed, before it has its stable id. */
export type ParsedBlock = Omit<NoteBlock, 'id'> & { id?: string };

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export function isNoteDocument(value: unknown): value is NoteDocument {
  if (!isRecord(value) || value.schemaVersion !== 1 || !Array.isArray(value.blocks)) return false;
  const ids = new Set<string>();
  for (const block of value.blocks) {
    if (!isRecord(block) || typeof block.id !== 'string' || block.id === '' || ids.has(block.id)) return false;
    if (!(BLOCK_TYPES as readonly unknown[]).includes(block.type)) return false;
    if (typeof block.text !== 'string' || typeof block.prefix !== 'string') return false;
    if (block.suffix !== undefined && typeof block.suffix !== 'string') return false;
    ids.add(block.id);
  }
  return true;
}

/** A block's Markdown: prefix, text, suffix. */
export function blockMarkdown(block: Pick<NoteBlock, 'prefix' | 'text' | 'suffix'>): string {
  return block.prefix + block.text + (block.suffix ?? '');
}

/** The Markdown form of a document: blocks joined by line feeds, links at absolute offsets. */
export function documentMarkdown(blocks: readonly Omit<NoteBlock, 'id'>[]): { body: string; links: NoteLink[] } {
  const parts: string[] = [];
  const links: NoteLink[] = [];
  let at = 0;
  for (const block of blocks) {
    const base = at + block.prefix.length;
    for (const link of block.links ?? [])
      links.push({ start: base + link.start, end: base + link.end, targetId: link.targetId });
    const text = blockMarkdown(block);
    parts.push(text);
    at += text.length + 1;
  }
  return { body: parts.join('\n'), links };
}

// ---- parsing ----

const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})(.*)$/;
const HEADING = /^(#{1,3}) /;
const LIST_TODO = /^( *)[-*] \[([ xX/])\] ?/;
const BARE_TODO = /^( *)\[([ xX/]?)\] ?/;
const LIST_ITEM = /^( *)[-*\u00B7\u2022] /;
const QUOTE = /^> ?/;
const LEADING_SPACES = /^ */;

function isClosingFence(line: string, fence: string): boolean {
  const match = /^ {0,3}(`+|~+)[ \t]*$/.exec(line);
  return match !== null && match[1][0] === fence[0] && match[1].length >= fence.length;
}

function isTableSeparator(line: string): boolean {
  let inner = line.trim();
  if (inner.startsWith('|')) inner = inner.slice(1);
  if (inner.endsWith('|')) inner = inner.slice(0, -1);
  const cells = inner.split('|').map((cell) => cell.trim());
  return cells.length > 0 && cells.every((cell) => /^:?-+:?$/.test(cell));
}

function todoMarks(mark: string): { checked: boolean; doing: boolean } {
  return { checked: mark === 'x' || mark === 'X', doing: mark === '/' };
}

/** One line that is neither code nor table. */
export function parseLine(line: string): ParsedBlock {
  let match = HEADING.exec(line);
  if (match) {
    const type = (['h1', 'h2', 'h3'] as const)[match[1].length - 1];
    return { type, prefix: match[0], text: line.slice(match[0].length), indent: 0 };
  }
  match = LIST_TODO.exec(line) ?? BARE_TODO.exec(line);
  if (match) {
    return {
      type: 'todo',
      prefix: match[0],
      text: line.slice(match[0].length),
      indent: match[1].length,
      ...todoMarks(match[2]),
    };
  }
  match = LIST_ITEM.exec(line);
  if (match) return { type: 'ul', prefix: match[0], text: line.slice(match[0].length), indent: match[1].length };
  match = QUOTE.exec(line);
  if (match) return { type: 'quote', prefix: match[0], text: line.slice(match[0].length), indent: 0 };
  const spaces = LEADING_SPACES.exec(line)![0];
  return { type: 'p', prefix: spaces, text: line.slice(spaces.length), indent: spaces.length };
}

/** Markdown text as blocks (no ids yet); links at absolute offsets are attached to the block that holds them. */
export function parseBlocks(markdown: string, links: readonly NoteLink[] = []): ParsedBlock[] {
  const lines = markdown.replace(/\r\n?/g, '\n').split('\n');
  const blocks: ParsedBlock[] = [];
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    const fence = FENCE_OPEN.exec(line);
    if (fence) {
      let end = i + 1;
      while (end < lines.length && !isClosingFence(lines[end], fence[1])) end += 1;
      const inner = lines.slice(i + 1, end);
      const closed = end < lines.length;
      const block: ParsedBlock = {
        type: 'code',
        prefix: line + (i + 1 < lines.length ? '\n' : ''),
        text: inner.join('\n'),
        indent: 0,
        language: fence[2].trim(),
      };
      if (closed) block.suffix = (inner.length > 0 ? '\n' : '') + lines[end];
      blocks.push(block);
      i = closed ? end : lines.length;
      continue;
    }
    if (line.includes('|') && i + 1 < lines.length && isTableSeparator(lines[i + 1])) {
      let end = i + 2;
      while (end < lines.length && lines[end].includes('|') && lines[end].trim() !== '') end += 1;
      blocks.push({ type: 'markdown', prefix: '', text: lines.slice(i, end).join('\n'), indent: 0 });
      i = end - 1;
      continue;
    }
    blocks.push(parseLine(line));
  }
  attachLinks(blocks, links);
  return blocks;
}

function attachLinks(blocks: ParsedBlock[], links: readonly NoteLink[]): void {
  let at = 0;
  for (const block of blocks) {
    const start = at + block.prefix.length;
    const end = start + block.text.length;
    const own = links
      .filter((link) => link.start >= start && link.end <= end && link.start <= link.end)
      .map((link) => ({ start: link.start - start, end: link.end - start, targetId: link.targetId }));
    if (own.length > 0) block.links = own;
    else delete block.links;
    at += blockMarkdown(block).length + 1;
  }
}

// ---- stable ids ----

/** FNV-1a, 32 bits, over the text's UTF-16 code units. */
export function fnv1a32(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

function signature(block: Pick<NoteBlock, 'type' | 'prefix' | 'text' | 'suffix'>): string {
  return [block.type, block.prefix, block.text, block.suffix ?? ''].join(':');
}

/**
 * Ids for freshly parsed blocks that keep, as far as they can, the ids of the previous document: a block's own
 * id, else the id of a previous block with the same signature, else the id at the same place, else a new one.
 * Each rule runs over the whole page before the next, so a line inserted above does not take the place-id of
 * a block that still finds its own by signature.
 */
export function assignIds(parsed: readonly ParsedBlock[], previous: readonly NoteBlock[] = []): NoteBlock[] {
  const used = new Set<string>();
  const ids: (string | undefined)[] = parsed.map(() => undefined);
  const claim = (position: number, id: string | undefined) => {
    if (id === undefined || id === '' || used.has(id) || ids[position] !== undefined) return;
    ids[position] = id;
    used.add(id);
  };
  parsed.forEach((block, position) => claim(position, block.id));
  const bySignature = new Map<string, string[]>();
  for (const block of previous) {
    const key = signature(block);
    bySignature.set(key, [...(bySignature.get(key) ?? []), block.id]);
  }
  parsed.forEach((block, position) => {
    if (ids[position] === undefined)
      claim(
        position,
        bySignature.get(signature(block))?.find((candidate) => !used.has(candidate)),
      );
  });
  parsed.forEach((_, position) => claim(position, previous[position]?.id));
  parsed.forEach((block, position) => {
    if (ids[position] !== undefined) return;
    const base = `block-${fnv1a32(signature(block)).toString(36)}-${position}`;
    let id = base;
    for (let n = 1; used.has(id); n += 1) id = `${base}-${n}`;
    claim(position, id);
  });
  const previousById = new Map(previous.map((block) => [block.id, block]));
  return parsed.map((block, position) => {
    const id = ids[position]!;
    const next: NoteBlock = { ...block, id };
    const before = previousById.get(id);
    delete next.bodyCrdt;
    delete next.cloudPosition;
    if (before?.bodyCrdt && before.text === next.text) next.bodyCrdt = before.bodyCrdt;
    if (before?.cloudPosition !== undefined) next.cloudPosition = before.cloudPosition;
    return next;
  });
}

const sameLinks = (a: readonly NoteLink[], b: readonly NoteLink[]) => JSON.stringify(a) === JSON.stringify(b);

/**
 * The document of a Markdown text. A stored document whose Markdown form is already this text with these
 * links is given back as it is; otherwise the text is parsed and ids are kept from the stored one.
 */
export function documentFromMarkdown(
  markdown: string,
  links: readonly NoteLink[] = [],
  stored?: NoteDocument,
): NoteDocument {
  if (stored && isNoteDocument(stored)) {
    const form = documentMarkdown(stored.blocks);
    if (form.body === markdown && sameLinks(form.links, links)) return stored;
  }
  const previous = stored && isNoteDocument(stored) ? stored.blocks : [];
  return { schemaVersion: 1, blocks: assignIds(parseBlocks(markdown, links), previous) };
}

// ---- summary ----

const TODO_LINE = /^\s*(?:[-*] )?\[[ xX/]?\]/;
const SUMMARY_MARKER = /^\s*(?:#{1,6}\s+|[-*+\u00B7\u2022]\s+|>\s?|\d+[.)]\s+)/;

/** A page's text for lists and previews: its non-todo lines without markers, joined by " · ". */
export function summaryText(markdown: string): string {
  return markdown
    .replace(/\r\n?/g, '\n')
    .split('\n')
    .filter((line) => line.trim() !== '' && !TODO_LINE.test(line))
    .map((line) =>
      line
        .replace(SUMMARY_MARKER, '')
        .replace(/\[\[|\]\]|\*\*|`/g, '')
        .trim(),
    )
    .filter((line) => line !== '')
    .join(' · ');
}
