// Store actions on notes and daily lines that keep links and the link index
// current: adding, editing, renaming (links elsewhere follow the new title),
// removing, merging notes of one title, and the full rebuild after bulk changes.
import { dailyLines, type DailyLine } from '../workspace/dailyNotes';
import { newRecordId } from '../workspace/ids';
import type { WorkspaceState } from '../workspace/state';
import type { WorkspaceStore } from '../workspace/store';
import { documentFromMarkdown, documentMarkdown, isNoteDocument, type NoteBlock, type NoteLink } from './blocks';
import {
  buildLinkIndex,
  entityCatalog,
  lineEntries,
  lineSourceKey,
  linkableNotes,
  noteEntries,
  noteSourceKey,
  relinkText,
  rewriteLinks,
  updateLinkIndex,
  type LinkEntity,
  type NotePage,
  type NoteLinkIndex,
} from './links';

export const UNTITLED = { zh: '无标题', en: 'Untitled' } as const;

type LinkState = Pick<WorkspaceState, 'notes' | 'dailyNotes' | 'projects' | 'tasks' | 'blocks'>;

export interface StoredNote extends NotePage {
  document?: unknown;
  source?: unknown;
  [key: string]: unknown;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isNote = (value: unknown): value is StoredNote =>
  isRecord(value) && typeof value.id === 'string' && typeof value.title === 'string' && typeof value.body === 'string';

function context(state: LinkState): { notes: NotePage[]; entities: LinkEntity[] } {
  return { notes: linkableNotes(state.notes), entities: entityCatalog(state) };
}

/** A note whose body (and so its links) changed: its document follows, keeping block ids. */
function withBody(note: StoredNote, body: string, links: NoteLink[]): StoredNote {
  const stored = isNoteDocument(note.document) ? note.document : undefined;
  const document = documentFromMarkdown(body, links, stored);
  const next: StoredNote = { ...note, body, links, document };
  if (links.length === 0) delete next.links;
  return next;
}

function lineWithLinks(line: DailyLine, text: string, links: NoteLink[]): DailyLine {
  const next: DailyLine = { ...line, text, links };
  if (links.length === 0) delete next.links;
  return next;
}

/** Indents as the number of enclosing lines (the nearest earlier line with a smaller indent, repeatedly). */
export function normaliseIndents(lines: readonly DailyLine[]): DailyLine[] {
  const stack: number[] = [];
  return lines.map((line) => {
    const indent = Number.isFinite(line.indent) ? line.indent : 0;
    while (stack.length > 0 && stack[stack.length - 1] >= indent) stack.pop();
    const level = stack.length;
    stack.push(indent);
    return level === line.indent ? line : { ...line, indent: level };
  });
}

/** Every note body and daily line re-linked against itself, and the index built afresh. */
export function relinkAll(state: LinkState): Pick<WorkspaceState, 'notes' | 'dailyNotes' | 'noteLinkIndex'> {
  const { notes, entities } = context(state);
  const nextNotes = state.notes.map((note) =>
    isNote(note) ? withBody(note, note.body, relinkText(note.body, note.body, note.links, notes, entities)) : note,
  );
  const dailyNotes: Record<string, unknown> = {};
  const linesByDate: Record<string, DailyLine[]> = {};
  for (const date of Object.keys(state.dailyNotes)) {
    const lines = normaliseIndents(dailyLines(state.dailyNotes, date)).map((line) =>
      lineWithLinks(line, line.text, relinkText(line.text, line.text, line.links, notes, entities)),
    );
    dailyNotes[date] = lines;
    linesByDate[date] = lines;
  }
  return { notes: nextNotes, dailyNotes, noteLinkIndex: buildLinkIndex(nextNotes.filter(isNote), linesByDate) };
}

export function rebuildLinks(store: WorkspaceStore): void {
  store.setState((state) => relinkAll(state));
}

/** A title no other note has: the title, or it followed by " 2", " 3" … */
export function freeTitle(title: string, notes: readonly NotePage[], except?: string): string {
  if (title.trim() === '') return title;
  const taken = new Set(notes.filter((n) => n.id !== except).map((n) => n.title));
  let next = title;
  for (let n = 2; taken.has(next); n += 1) next = `${title} ${n}`;
  return next;
}

export interface NewNote {
  title: string;
  body?: string;
  createdAt?: string;
  source?: unknown;
  kind?: string;
}

export function addNote(store: WorkspaceStore, fields: NewNote, now = () => new Date().toISOString()): string {
  const id = newRecordId('note');
  store.setState((state) => {
    const { notes, entities } = context(state);
    const body = fields.body ?? '';
    const base: StoredNote = {
      id,
      title: freeTitle(fields.title, notes),
      body,
      createdAt: fields.createdAt ?? now(),
      ...(fields.kind !== undefined ? { kind: fields.kind } : {}),
      ...(fields.source !== undefined ? { source: fields.source } : {}),
    };
    const note = withBody(base, body, relinkText(body, '', [], notes, entities));
    return {
      notes: [...state.notes, note],
      noteLinkIndex: updateLinkIndex(state.noteLinkIndex, { [noteSourceKey(id)]: noteEntries(note) }),
    };
  });
  return id;
}

/** Rewrites, in every note body and daily line, the links to one note (by stored target or old title). */
function followTitle(
  state: LinkState,
  noteId: string,
  oldTitle: string | undefined,
  newTitle: string,
  targets: ReadonlySet<string> = new Set([noteId]),
): Pick<WorkspaceState, 'notes' | 'dailyNotes'> {
  const matches = (link: { title: string }, stored: NoteLink | undefined) =>
    stored ? targets.has(stored.targetId) : oldTitle !== undefined && link.title === oldTitle;
  const notes = state.notes.map((note) => {
    if (!isNote(note)) return note;
    const next = rewriteLinks(note.body, note.links, matches, newTitle, noteId);
    return next.changed ? withBody(note, next.text, next.links) : note;
  });
  const dailyNotes: Record<string, unknown> = { ...state.dailyNotes };
  for (const date of Object.keys(state.dailyNotes)) {
    let changed = false;
    const lines = dailyLines(state.dailyNotes, date).map((line) => {
      const next = rewriteLinks(line.text, line.links, matches, newTitle, noteId);
      if (!next.changed) return line;
      changed = true;
      return lineWithLinks(line, next.text, next.links);
    });
    if (changed) dailyNotes[date] = lines;
  }
  return { notes, dailyNotes };
}

export function updateNote(
  store: WorkspaceStore,
  id: string,
  change: { title?: string; body?: string },
  untitled: string = UNTITLED.zh,
  now = () => new Date().toISOString(),
): void {
  store.setState((state) => {
    const index = state.notes.findIndex((note) => isNote(note) && note.id === id);
    if (index < 0) return {};
    const note = state.notes[index] as StoredNote;
    const { notes, entities } = context(state);
    const title = change.title === undefined ? note.title : change.title.trim() || untitled;
    const body = change.body ?? note.body;
    let next: StoredNote = { ...note, title, updatedAt: now() };
    next = withBody(next, body, relinkText(body, note.body, note.links, notes, entities));
    const all = [...state.notes];
    all[index] = next;
    if (title === note.title)
      return {
        notes: all,
        noteLinkIndex: updateLinkIndex(state.noteLinkIndex, { [noteSourceKey(id)]: noteEntries(next) }),
      };
    const renamed = followTitle({ ...state, notes: all }, id, note.title, title);
    return relinkAll({ ...state, ...renamed });
  });
}

export function removeNote(store: WorkspaceStore, id: string): void {
  store.setState((state) => {
    const notes = state.notes.filter((note) => !(isNote(note) && note.id === id));
    if (notes.length === state.notes.length) return {};
    return { notes, noteLinkIndex: updateLinkIndex(state.noteLinkIndex, { [noteSourceKey(id)]: [] }) };
  });
}

/** Replaces one day's lines; each line is re-linked against the line of the same id before. */
export function setDailyNotes(store: WorkspaceStore, date: string, lines: readonly DailyLine[]): void {
  store.setState((state) => {
    const { notes, entities } = context(state);
    const before = new Map(dailyLines(state.dailyNotes, date).map((line) => [line.id, line]));
    const next = lines.map((line) => {
      const old = before.get(line.id);
      const links = relinkText(
        line.text,
        old?.text ?? line.text,
        old ? old.links : line.links,
        notes,
        entities,
        old ? (line.links ?? []) : [],
      );
      return lineWithLinks(line, line.text, links);
    });
    const changed: Record<string, ReturnType<typeof lineEntries>> = {};
    for (const id of before.keys()) changed[lineSourceKey(date, id)] = [];
    for (const line of next) changed[lineSourceKey(date, line.id)] = lineEntries(date, line);
    const dailyNotes = { ...state.dailyNotes };
    if (next.length > 0) dailyNotes[date] = next;
    else delete dailyNotes[date];
    return { dailyNotes, noteLinkIndex: updateLinkIndex(state.noteLinkIndex, changed) };
  });
}

const isMergeable = (note: StoredNote) => note.kind !== 'daily' && note.kind !== 'canvas';

function mergedBlocks(keep: readonly NoteBlock[], drop: readonly NoteBlock[]): NoteBlock[] {
  const kept = keep.length === 1 && keep[0].text === '' ? [] : [...keep];
  const byId = new Map(kept.map((block) => [block.id, block]));
  const taken = new Set(byId.keys());
  for (const block of drop) {
    const rest: NoteBlock = { ...block };
    delete rest.cloudPosition;
    const same = byId.get(block.id);
    if (
      same &&
      JSON.stringify({ ...same, cloudPosition: undefined }) === JSON.stringify({ ...rest, cloudPosition: undefined })
    )
      continue;
    let id = block.id;
    if (taken.has(id)) {
      id = `${block.id}-merged`;
      for (let n = 1; taken.has(id); n += 1) id = `${block.id}-merged-${n}`;
    }
    taken.add(id);
    kept.push({ ...rest, id });
  }
  return kept;
}

function mergeInto(state: LinkState, keepId: string, dropId: string, now: () => string) {
  const keep = state.notes.find((n) => isNote(n) && n.id === keepId) as StoredNote | undefined;
  const drop = state.notes.find((n) => isNote(n) && n.id === dropId) as StoredNote | undefined;
  if (!keep || !drop || keepId === dropId || !isMergeable(keep) || !isMergeable(drop)) return undefined;
  const blocksOf = (note: StoredNote) =>
    (isNoteDocument(note.document) ? note.document : documentFromMarkdown(note.body, note.links ?? [])).blocks;
  const blocks = mergedBlocks(blocksOf(keep), blocksOf(drop));
  const document =
    blocks.length > 0
      ? { schemaVersion: 1 as const, blocks }
      : blocksOf(keep).length > 0
        ? { schemaVersion: 1 as const, blocks: blocksOf(keep) }
        : undefined;
  let merged: StoredNote = { ...keep, updatedAt: now() };
  if (document) {
    const { body, links } = documentMarkdown(document.blocks);
    merged = { ...merged, document, body, links };
    if (links.length === 0) delete merged.links;
  }
  if (merged.source === undefined && drop.source !== undefined) merged.source = drop.source;
  const notes = state.notes.filter((n) => n !== drop).map((n) => (n === keep ? merged : n));
  const followed = followTitle({ ...state, notes }, keepId, undefined, keep.title, new Set([dropId]));
  return { ...state, ...followed };
}

/** Merges the note `dropId` into `keepId`; links to the dropped note follow to the kept one. */
export function mergeNotes(
  store: WorkspaceStore,
  keepId: string,
  dropId: string,
  now = () => new Date().toISOString(),
): boolean {
  let done = false;
  store.setState((state) => {
    const merged = mergeInto(state, keepId, dropId, now);
    if (!merged) return {};
    done = true;
    return relinkAll(merged);
  });
  return done;
}

/** Notes sharing a non-blank title are merged into the earliest of them (by creation, then id). */
export function dedupeNoteTitles(store: WorkspaceStore, now = () => new Date().toISOString()): number {
  let merges = 0;
  store.setState((state) => {
    const groups = new Map<string, StoredNote[]>();
    for (const note of state.notes)
      if (isNote(note) && isMergeable(note) && note.title.trim() !== '')
        groups.set(note.title, [...(groups.get(note.title) ?? []), note]);
    let current: typeof state = state;
    for (const group of groups.values()) {
      if (group.length < 2) continue;
      const ordered = [...group].sort(
        (a, b) => String(a.createdAt ?? '').localeCompare(String(b.createdAt ?? '')) || a.id.localeCompare(b.id),
      );
      for (const drop of ordered.slice(1)) {
        const next = mergeInto(current, ordered[0].id, drop.id, now);
        if (next) {
          current = { ...current, ...next };
          merges += 1;
        }
      }
    }
    if (merges === 0) return {};
    return relinkAll(current);
  });
  return merges;
}

export type { NoteLinkIndex };

function indexOf(state: Pick<WorkspaceState, 'notes' | 'dailyNotes'>): NoteLinkIndex {
  const lines: Record<string, DailyLine[]> = {};
  for (const date of Object.keys(state.dailyNotes)) lines[date] = dailyLines(state.dailyNotes, date);
  return buildLinkIndex(state.notes.filter(isNote), lines);
}

/**
 * Keeps the link index in step with changes made elsewhere (the calendar's daily lines, an agent's change
 * set): the actions above change the index with the text; any other change of notes or daily lines rebuilds
 * the index from the links stored with the text. When the stored workspace has been loaded, every link is
 * re-resolved.
 */
export function watchLinkIndex(store: WorkspaceStore): () => void {
  // Started after the stored workspace came, it does now what it would have done on its arrival.
  if (store.getState().ready) rebuildLinks(store);
  else store.setState({ noteLinkIndex: indexOf(store.getState()) });
  return store.subscribe((next, previous) => {
    if (next.ready && !previous.ready) {
      rebuildLinks(store);
      return;
    }
    const textChanged = next.notes !== previous.notes || next.dailyNotes !== previous.dailyNotes;
    if (textChanged && next.noteLinkIndex === previous.noteLinkIndex) store.setState({ noteLinkIndex: indexOf(next) });
  });
}

/** Every stored link to `targetId` takes `title` (keeping its box or keyword); an undone rename uses it. */
export function followTargetTitle(store: WorkspaceStore, targetId: string, title: string): void {
  store.setState((state) => {
    const followed = followTitle(state, targetId, undefined, title);
    return relinkAll({ ...state, ...followed });
  });
}
