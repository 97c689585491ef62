// Editing operations on a page's blocks. Each gives new blocks (and the caret
// where it matters); the caller stores them. Ids of new blocks come from the
// caller so the operations stay pure.
import { parseLine, type BlockType, type NoteBlock, type NoteLink } from './blocks';

const spaces = (n: number) => ' '.repeat(n);
const TODO_BOX = /\[[ xX/]?\]/;

function todoBox(checked: boolean, doing: boolean): string {
  return checked ? '[x]' : doing ? '[/]' : '[ ]';
}

/** The prefix a block of this type gets when nothing else is known. */
export function defaultPrefix(type: BlockType, indent = 0, checked = false, doing = false): string {
  switch (type) {
    case 'h1':
      return '# ';
    case 'h2':
      return '## ';
    case 'h3':
      return '### ';
    case 'ul':
      return `${spaces(indent)}- `;
    case 'quote':
      return '> ';
    case 'code':
      return '```\n';
    case 'todo':
      return `${spaces(indent)}- ${todoBox(checked, doing)} `;
    case 'p':
      return spaces(indent);
    case 'markdown':
      return '';
  }
}

const keepsIndent = (type: BlockType) => type === 'p' || type === 'ul' || type === 'todo';

/** A new empty block. */
export function newBlock(id: string, type: BlockType, indent = 0): NoteBlock {
  const own = keepsIndent(type) ? indent : 0;
  const block: NoteBlock = { id, type, text: '', prefix: defaultPrefix(type, own), indent: own };
  if (type === 'code') {
    block.suffix = '\n```';
    block.language = '';
  }
  if (type === 'todo') {
    block.checked = false;
    block.doing = false;
  }
  return block;
}

function withoutTypeFields(block: NoteBlock): NoteBlock {
  const next = { ...block };
  delete next.checked;
  delete next.doing;
  delete next.language;
  delete next.suffix;
  return next;
}

/** The block as another type: a todo keeps its box (with the new mark), code keeps its fences. */
export function retype(block: NoteBlock, type: BlockType, checked = false, doing = false): NoteBlock {
  if (type === block.type && type === 'code') return block;
  const next = withoutTypeFields(block);
  next.type = type;
  next.indent = keepsIndent(type) ? block.indent : 0;
  if (type === 'todo') {
    next.checked = checked;
    next.doing = doing;
    next.prefix =
      block.type === 'todo' && TODO_BOX.test(block.prefix)
        ? block.prefix.replace(TODO_BOX, todoBox(checked, doing))
        : defaultPrefix('todo', next.indent, checked, doing);
  } else if (type === 'code') {
    next.prefix = defaultPrefix('code');
    next.suffix = '\n```';
    next.language = '';
  } else {
    next.prefix = defaultPrefix(type, next.indent);
  }
  return next;
}

/** Moves link offsets by `by`, dropping the links that would start before the text. */
function shiftLinks(links: readonly NoteLink[] | undefined, by: number): NoteLink[] | undefined {
  const moved = (links ?? []).map((l) => ({ ...l, start: l.start + by, end: l.end + by })).filter((l) => l.start >= 0);
  return moved.length > 0 ? moved : undefined;
}

const SHORTCUTS: { marker: RegExp; type: BlockType }[] = [
  { marker: /^### /, type: 'h3' },
  { marker: /^## /, type: 'h2' },
  { marker: /^# /, type: 'h1' },
  { marker: /^\[ ?\](?: |$)/, type: 'todo' },
  { marker: /^[-*] /, type: 'ul' },
  { marker: /^> /, type: 'quote' },
];

/**
 * A Markdown marker typed at the start of a paragraph (or the todo box at the start of a list item) turns the
 * block into that type. Gives the new block and caret, or nothing when the text starts with no marker.
 */
export function applyShortcut(block: NoteBlock, caret: number): { block: NoteBlock; caret: number } | undefined {
  if (block.type !== 'p' && block.type !== 'ul') return undefined;
  for (const { marker, type } of SHORTCUTS) {
    if (block.type === 'ul' && type !== 'todo') continue;
    const match = marker.exec(block.text);
    if (!match) continue;
    const cut = match[0].length;
    let next = retype(block, type);
    if (type === 'todo' && block.type === 'ul') next = { ...next, prefix: `${block.prefix}[ ] ` };
    next = { ...next, text: block.text.slice(cut) };
    const links = shiftLinks(block.links, -cut);
    if (links) next.links = links;
    else delete next.links;
    return { block: next, caret: Math.max(0, caret - cut) };
  }
  return undefined;
}

/** Open todo, in progress, done, then a plain paragraph again. */
export function cycleTodo(block: NoteBlock): NoteBlock {
  if (block.type !== 'todo') return retype(block, 'todo');
  if (!block.checked && !block.doing) return retype(block, 'todo', false, true);
  if (block.doing) return retype(block, 'todo', true, false);
  return retype(block, 'p');
}

function splitLinks(
  links: readonly NoteLink[] | undefined,
  at: number,
): [NoteLink[] | undefined, NoteLink[] | undefined] {
  const before = (links ?? []).filter((l) => l.end <= at);
  const after = (links ?? []).filter((l) => l.start >= at).map((l) => ({ ...l, start: l.start - at, end: l.end - at }));
  return [before.length ? before : undefined, after.length ? after : undefined];
}

/** Enter at `offset` of block `index`: an empty non-paragraph becomes a paragraph, else the block is cut. */
export function enterAt(blocks: readonly NoteBlock[], index: number, offset: number, newId: string): NoteBlock[] {
  const block = blocks[index];
  const next = [...blocks];
  if (block.text === '' && block.type !== 'p') {
    next[index] = retype(block, 'p');
    return next;
  }
  const [keep, move] = splitLinks(block.links, offset);
  const head: NoteBlock = { ...block, text: block.text.slice(0, offset) };
  if (keep) head.links = keep;
  else delete head.links;
  const type: BlockType = block.type === 'ul' || block.type === 'todo' ? block.type : 'p';
  const tail: NoteBlock = { ...newBlock(newId, type, block.indent), text: block.text.slice(offset) };
  if (move) tail.links = move;
  next.splice(index, 1, head, tail);
  return next;
}

/** The index after the subtree of block `index`: it and the following blocks with a larger indent. */
export function subtreeEnd(blocks: readonly NoteBlock[], index: number): number {
  let end = index + 1;
  while (end < blocks.length && blocks[end].indent > blocks[index].indent) end += 1;
  return end;
}

function withIndent(block: NoteBlock, indent: number): NoteBlock {
  if (!keepsIndent(block.type)) return block;
  const trimmed = block.prefix.replace(/^ */, '');
  return { ...block, indent, prefix: spaces(indent) + trimmed };
}

function shiftSubtree(blocks: NoteBlock[], index: number, by: number): NoteBlock[] {
  const end = subtreeEnd(blocks, index);
  return blocks.map((block, i) => (i >= index && i < end ? withIndent(block, Math.max(0, block.indent + by)) : block));
}

/** Indents the block's subtree by 2, at most 2 more than the previous block. */
export function indentBlock(blocks: readonly NoteBlock[], index: number): NoteBlock[] {
  if (index === 0 || !keepsIndent(blocks[index].type)) return [...blocks];
  const limit = blocks[index - 1].indent + 2;
  const by = Math.min(2, limit - blocks[index].indent);
  return by > 0 ? shiftSubtree([...blocks], index, by) : [...blocks];
}

/** Outdents the block's subtree by 2, never below 0. */
export function outdentBlock(blocks: readonly NoteBlock[], index: number): NoteBlock[] {
  const by = -Math.min(2, blocks[index].indent);
  return by < 0 ? shiftSubtree([...blocks], index, by) : [...blocks];
}

/** Moves the subtree of `index` before or after (after its whole subtree) the target, taking its indent. */
export function moveSubtree(
  blocks: readonly NoteBlock[],
  index: number,
  target: number,
  where: 'before' | 'after',
): NoteBlock[] {
  const end = subtreeEnd(blocks, index);
  if (target >= index && target < end) return [...blocks];
  const by = blocks[target].indent - blocks[index].indent;
  const moving = blocks.slice(index, end).map((block) => withIndent(block, Math.max(0, block.indent + by)));
  const targetId = blocks[target].id;
  const rest = [...blocks.slice(0, index), ...blocks.slice(end)];
  const at = rest.findIndex((block) => block.id === targetId);
  const insertAt = where === 'before' ? at : subtreeEnd(rest, at);
  rest.splice(insertAt, 0, ...moving);
  return rest;
}

/** Removes blocks `from` to `to` (exclusive); a page is never left without a block. */
export function deleteRange(blocks: readonly NoteBlock[], from: number, to: number, newId: string): NoteBlock[] {
  const next = [...blocks.slice(0, from), ...blocks.slice(to)];
  return next.length > 0 ? next : [newBlock(newId, 'p')];
}

/** The block as a link to a new task: its text becomes "[[" title "]]" with the link aimed at the task. */
export function blockAsTaskLink(block: NoteBlock, title: string, taskId: string): NoteBlock {
  const text = `[[${title}]]`;
  return { ...block, text, taskId, links: [{ start: 0, end: text.length, targetId: `task:${taskId}` }] };
}

/** A line of Markdown, parsed, with the given id. */
export function blockFromLine(id: string, line: string): NoteBlock {
  return { ...parseLine(line), id };
}
