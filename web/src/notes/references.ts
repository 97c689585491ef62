// The references ("backlinks") of a page: blocks in other pages whose links
// meet the page's targets, grouped by page, each with the texts of the blocks
// that enclose it. The same walk counts backlinks for the page list.
import { dailyLines } from '../workspace/dailyNotes';
import { documentFromMarkdown, isNoteDocument, type NoteBlock, type NoteLink } from './blocks';
import { documentOfLines } from './daily';
import { blockLinkKeys, entityCatalog, linkableNotes, makeResolver, type NoteLinkIndex, type Resolver } from './links';

export interface ReferenceSource {
  /** "note:" and id, "daily:" and date, "task:" and id, or a vault note's key (vaultPages.ts). */
  key: string;
  title: string;
  blocks: NoteBlock[];
  /** How this source's link titles resolve, when not as the workspace's pages do (a vault's notes). */
  resolver?: Resolver;
}

export interface Reference {
  source: string;
  blockId: string;
  /** Texts of the enclosing blocks, outermost first. */
  path: string[];
}

export interface ReferenceGroup {
  source: ReferenceSource;
  references: Reference[];
}

interface SourceState {
  notes: readonly unknown[];
  dailyNotes: Record<string, unknown>;
  tasks: readonly unknown[];
  projects: readonly unknown[];
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

function noteBlocks(note: { body: string; links?: NoteLink[]; document?: unknown }): NoteBlock[] {
  const stored = isNoteDocument(note.document) ? note.document : undefined;
  return documentFromMarkdown(note.body, note.links ?? [], stored).blocks;
}

/** Every page that can hold references, in order: notes, daily notes newest first, tasks with notes. */
export function referenceSources(state: SourceState): ReferenceSource[] {
  const out: ReferenceSource[] = [];
  for (const note of linkableNotes(state.notes))
    out.push({ key: `note:${note.id}`, title: note.title, blocks: noteBlocks(note) });
  for (const date of Object.keys(state.dailyNotes).sort().reverse()) {
    const lines = dailyLines(state.dailyNotes, date);
    if (lines.length > 0) out.push({ key: `daily:${date}`, title: date, blocks: documentOfLines(lines).blocks });
  }
  for (const task of state.tasks) {
    if (!isRecord(task) || typeof task.id !== 'string' || typeof task.notes !== 'string') continue;
    const blocks = documentFromMarkdown(task.notes).blocks;
    if (blocks.some((block) => block.text.trim() !== ''))
      out.push({ key: `task:${task.id}`, title: typeof task.title === 'string' ? task.title : '', blocks });
  }
  return out;
}

/** Titles resolve against the linkable notes and, as entities, the projects and tasks. */
export function referenceResolver(state: Pick<SourceState, 'notes' | 'tasks' | 'projects'>): Resolver {
  return makeResolver(linkableNotes(state.notes), entityCatalog({ projects: state.projects, tasks: state.tasks }));
}

/** The page's own targets: a day, a note by id and by title, a task. */
export function pageTargets(
  page: { kind: 'daily'; date: string } | { kind: 'note'; id: string; title: string } | { kind: 'task'; id: string },
): string[] {
  if (page.kind === 'daily') return [`daily:${page.date}`];
  if (page.kind === 'task') return [`task:${page.id}`];
  return [`note:${page.id}`, `title:${page.title}`];
}

/** Where a block's subtree ends: the first later block whose indent is not larger. */
function subtreeEnd(blocks: readonly NoteBlock[], index: number): number {
  let end = index + 1;
  while (end < blocks.length && blocks[end].indent > blocks[index].indent) end += 1;
  return end;
}

function enclosingTexts(blocks: readonly NoteBlock[], index: number): string[] {
  const path: string[] = [];
  let indent = blocks[index].indent;
  for (let i = index - 1; i >= 0; i -= 1)
    if (blocks[i].indent < indent) {
      path.unshift(blocks[i].text);
      indent = blocks[i].indent;
    }
  return path;
}

/** The references to `targets` in every source but the page's own. */
export function findReferences(
  sources: readonly ReferenceSource[],
  targets: readonly string[],
  resolver: Resolver,
): ReferenceGroup[] {
  const wanted = new Set(targets);
  const groups: ReferenceGroup[] = [];
  for (const source of sources) {
    if (wanted.has(source.key)) continue;
    const references: Reference[] = [];
    for (let i = 0; i < source.blocks.length;) {
      const keys = blockLinkKeys(source.blocks[i], source.resolver ?? resolver);
      if ([...keys].some((key) => wanted.has(key))) {
        references.push({
          source: source.key,
          blockId: source.blocks[i].id,
          path: enclosingTexts(source.blocks, i),
        });
        i = subtreeEnd(source.blocks, i);
      } else i += 1;
    }
    if (references.length > 0) groups.push({ source, references });
  }
  return groups;
}

/**
 * Keeps a reference on screen once shown while its block still exists, so that editing it in place (which
 * may remove the link) does not make it vanish; new references join in source order.
 */
export function keepShownReferences(
  shown: readonly Reference[],
  found: readonly Reference[],
  sources: readonly ReferenceSource[],
): Reference[] {
  const exists = new Set(sources.flatMap((s) => s.blocks.map((b) => `${s.key}\n${b.id}`)));
  const id = (r: Reference) => `${r.source}\n${r.blockId}`;
  const foundIds = new Set(found.map(id));
  const kept = shown.filter((r) => exists.has(id(r)) && !foundIds.has(id(r)));
  const order = new Map(sources.map((s, i) => [s.key, i]));
  return [...found, ...kept].sort((a, b) => (order.get(a.source) ?? 0) - (order.get(b.source) ?? 0));
}

export const REFERENCE_PAGE = 20;

export function referencesHeader(count: number, lang: 'zh' | 'en'): string {
  return lang === 'zh' ? `${count} 处引用` : `${count} References`;
}

export function moreReferencesButton(remaining: number, lang: 'zh' | 'en'): string {
  return lang === 'zh' ? `再显示 ${remaining} 处` : `Show ${remaining} More`;
}

/** A note's backlinks in the page list: entries that point at it from other pages. */
export function noteBacklinkCount(index: NoteLinkIndex, noteId: string): number {
  return (index.incoming[noteId] ?? []).filter((entry) => entry.noteId !== noteId).length;
}

/** Links to each day from every other page's blocks. */
export function dailyBacklinkCounts(sources: readonly ReferenceSource[], resolver: Resolver): Map<string, number> {
  const counts = new Map<string, number>();
  for (const source of sources)
    for (const block of source.blocks)
      for (const key of blockLinkKeys(block, resolver))
        if (key.startsWith('daily:') && key !== source.key) {
          const date = key.slice(6);
          counts.set(date, (counts.get(date) ?? 0) + 1);
        }
  return counts;
}

/** How many references show after `clicks` presses of the more button, and how many remain hidden. */
export function referencePaging(total: number, clicks: number): { shown: number; remaining: number } {
  const shown = Math.min(total, REFERENCE_PAGE * (clicks + 1));
  return { shown, remaining: total - shown };
}
