// Links between pages: wiki links and tags recognised in text, titles resolved
// to pages, stored targets that follow the text while it is edited, and the
// link index that answers "who links here". Everything is pure; the store
// actions in noteActions.ts call it.
import type { DailyLine } from '../workspace/dailyNotes';
import type { NoteLink } from './blocks';
import { findLinks, LINK_BOX, LINK_KEYWORD } from './taskLinks';

export interface RecognisedLink {
  kind: 'wiki' | 'tag';
  start: number;
  end: number;
  title: string;
  /** Wiki only: the text between "[[" and the title (blanks, box or keyword), kept when the title is rewritten. */
  lead?: string;
}

// "#" starts a tag at the start of the text or after blanks and these openers.
const TAG = /(?<=^|[\s(（[，。、:：;；!！?？"'“‘])#([\p{L}\p{N}_/-]+)/gu;
const TAG_TITLE = /^[\p{L}\p{N}_/-]+$/u;
const INLINE_CODE = /`[^`\n]*`/g;
const FENCE = /^\s*(?:```|~~~)/;

function inlineCodeSpans(text: string): [number, number][] {
  const spans: [number, number][] = [];
  for (const match of text.matchAll(INLINE_CODE)) spans.push([match.index, match.index + match[0].length]);
  return spans;
}

/** The ranges of fenced code blocks; an unclosed fence runs to the end. */
export function fencedRanges(text: string): [number, number][] {
  const ranges: [number, number][] = [];
  let open = -1;
  let at = 0;
  for (const line of text.split('\n')) {
    if (FENCE.test(line)) {
      if (open < 0) open = at;
      else {
        ranges.push([open, at + line.length]);
        open = -1;
      }
    }
    at += line.length + 1;
  }
  if (open >= 0) ranges.push([open, text.length]);
  return ranges;
}

const inside = (ranges: readonly [number, number][], at: number) => ranges.some(([s, e]) => at >= s && at < e);

function wikiLead(inner: string): string {
  const trimmed = inner.trimStart();
  const blanks = inner.length - trimmed.length;
  const marker = LINK_BOX.exec(trimmed) ?? LINK_KEYWORD.exec(trimmed);
  return inner.slice(0, blanks) + (marker ? marker[0] : '');
}

/** The wiki links and tags of a text, by start; none that starts inside an inline code span. */
export function recognisedLinks(text: string): RecognisedLink[] {
  const code = inlineCodeSpans(text);
  const links: RecognisedLink[] = [];
  for (const link of findLinks(text))
    if (!inside(code, link.start))
      links.push({ kind: 'wiki', start: link.start, end: link.end, title: link.title, lead: wikiLead(link.inner) });
  for (const match of text.matchAll(TAG))
    if (!inside(code, match.index))
      links.push({ kind: 'tag', start: match.index, end: match.index + match[0].length, title: match[1] });
  return links.sort((a, b) => a.start - b.start);
}

/** A tag as written: "#title" when the title is tag characters only, else "#[[title]]". */
export function tagText(title: string): string {
  return TAG_TITLE.test(title) ? `#${title}` : `#[[${title}]]`;
}

/** How a link with a new title is written: a tag stays a tag, a wiki link keeps its box or keyword. */
export function linkText(link: RecognisedLink, title: string): string {
  if (link.kind === 'tag') return tagText(title);
  return `[[${link.lead ?? ''}${title}]]`;
}

// ---- pages and entities ----

export interface NotePage {
  id: string;
  title: string;
  body: string;
  links?: NoteLink[];
  kind?: string;
  createdAt?: string;
  updatedAt?: string;
}

export type EntityKind = '项目' | '任务' | '日程';

export interface LinkEntity {
  /** The link target: "project:", "task:", "block:" or "external:" and the ids. */
  id: string;
  title: string;
  kind: EntityKind;
  sub?: string;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The notes of the workspace that can be linked to by title (not daily notes, not canvases). */
export function linkableNotes(notes: readonly unknown[]): NotePage[] {
  return notes.filter(
    (note): note is NotePage =>
      isRecord(note) &&
      typeof note.id === 'string' &&
      typeof note.title === 'string' &&
      typeof note.body === 'string' &&
      note.kind !== 'daily' &&
      note.kind !== 'canvas',
  );
}

/** Link targets other than notes and days: projects, tasks, time blocks, calendar events; each id once. */
export function entityCatalog(state: {
  projects?: readonly unknown[];
  tasks?: readonly unknown[];
  blocks?: readonly unknown[];
}): LinkEntity[] {
  const out: LinkEntity[] = [];
  const seen = new Set<string>();
  const add = (entity: LinkEntity) => {
    if (seen.has(entity.id)) return;
    seen.add(entity.id);
    out.push(entity);
  };
  for (const p of state.projects ?? [])
    if (isRecord(p) && typeof p.id === 'string' && typeof p.name === 'string')
      add({ id: `project:${p.id}`, title: p.name, kind: '项目' });
  for (const t of state.tasks ?? [])
    if (isRecord(t) && typeof t.id === 'string' && typeof t.title === 'string')
      add({ id: `task:${t.id}`, title: t.title, kind: '任务' });
  for (const b of state.blocks ?? []) {
    if (!isRecord(b) || typeof b.id !== 'string' || typeof b.title !== 'string') continue;
    const sub = typeof b.date === 'string' ? b.date : undefined;
    add({ id: `block:${b.id}`, title: b.title, kind: '日程', ...(sub ? { sub } : {}) });
    // A block that mirrors a calendar event is linked through the event.
    const { calendarProvider: provider, calendarId, remoteEventId: eventId } = b;
    if (typeof provider === 'string' && typeof calendarId === 'string' && typeof eventId === 'string' && eventId !== '')
      add({
        id: `external:${provider}:${calendarId}:${eventId}`,
        title: b.title,
        kind: '日程',
        ...(sub ? { sub } : {}),
      });
  }
  return out;
}

const DATE_TITLE = /^\d{4}-\d{2}-\d{2}$/;

/** The date a title names ("YYYY-MM-DD" that is a real day), or nothing. */
export function titleDate(title: string): string | undefined {
  const text = title.trim();
  if (!DATE_TITLE.test(text)) return undefined;
  const time = Date.parse(`${text}T00:00:00.000Z`);
  return Number.isFinite(time) && new Date(time).toISOString().slice(0, 10) === text ? text : undefined;
}

export interface Resolver {
  notesByTitle: Map<string, NotePage[]>;
  entitiesByTitle: Map<string, LinkEntity[]>;
  /** A title's link key: "daily:", the one entity (when no note has it), the one note, else "title:". */
  resolve(title: string): string;
}

function groupBy<T>(items: readonly T[], key: (item: T) => string): Map<string, T[]> {
  const map = new Map<string, T[]>();
  for (const item of items) {
    const k = key(item);
    const list = map.get(k);
    if (list) list.push(item);
    else map.set(k, [item]);
  }
  return map;
}

export function makeResolver(notes: readonly NotePage[], entities: readonly LinkEntity[]): Resolver {
  const notesByTitle = groupBy(notes, (note) => note.title);
  const entitiesByTitle = groupBy(entities, (entity) => entity.title);
  return {
    notesByTitle,
    entitiesByTitle,
    resolve(title) {
      const date = titleDate(title);
      if (date) return `daily:${date}`;
      const byNote = notesByTitle.get(title) ?? [];
      const byEntity = entitiesByTitle.get(title) ?? [];
      if (byNote.length === 0 && byEntity.length === 1) return byEntity[0].id;
      if (byNote.length === 1) return `note:${byNote[0].id}`;
      return `title:${title}`;
    },
  };
}

const KEYED_TARGET = /^(?:task|project|daily|block|external):/;

/** The link key of a stored target: kinds with a prefix unchanged, a bare note id under "note:". */
export function targetKey(targetId: string): string {
  return KEYED_TARGET.test(targetId) ? targetId : `note:${targetId}`;
}

/** The stored link that belongs to a recognised link: same end, same start or one later ("#[[…]]"). */
export function storedLinkOf(link: RecognisedLink, stored: readonly NoteLink[] | undefined): NoteLink | undefined {
  return stored?.find((s) => s.end === link.end && (s.start === link.start || s.start === link.start + 1));
}

const keyCache = new WeakMap<object, WeakMap<Resolver, Set<string>>>();
const NO_KEYS: ReadonlySet<string> = new Set();

/** What a block's text links to, each key once; cached per block object and resolver. */
export function blockLinkKeys(block: { text: string; links?: NoteLink[] }, resolver: Resolver): ReadonlySet<string> {
  // Most blocks of a long page link nowhere: without "[[" or "#" there is nothing to recognise.
  if (!block.text.includes('[[') && !block.text.includes('#')) return NO_KEYS;
  let perBlock = keyCache.get(block);
  const cached = perBlock?.get(resolver);
  if (cached) return cached;
  const keys = new Set<string>();
  for (const link of recognisedLinks(block.text)) {
    const stored = storedLinkOf(link, block.links);
    keys.add(stored ? targetKey(stored.targetId) : resolver.resolve(link.title));
  }
  if (!perBlock) keyCache.set(block, (perBlock = new WeakMap()));
  perBlock.set(resolver, keys);
  return keys;
}

// ---- labels ----

export type LinkLabel =
  | { kind: '每日笔记'; date: string }
  | { kind: '笔记'; noteId: string }
  | { kind: EntityKind; targetId: string; sub?: string }
  | { kind: '缺失'; sub: string }
  | { kind: '新建'; sub: string };

export const LABEL_TEXTS = {
  zh: { deleted: '原笔记已删除', sameTitle: '存在同名笔记，请重新选择链接目标', create: '点击新建笔记' },
  en: {
    deleted: 'Original note was deleted',
    sameTitle: 'Several notes share this title. Choose the link target again.',
    create: 'Click to create note',
  },
} as const;

/** How a wiki link shows and what clicking it does. */
export function linkLabel(
  title: string,
  stored: NoteLink | undefined,
  notes: readonly NotePage[],
  entities: readonly LinkEntity[],
  lang: 'zh' | 'en' = 'zh',
): LinkLabel {
  const texts = LABEL_TEXTS[lang];
  const date = titleDate(title);
  if (!stored && date) return { kind: '每日笔记', date };
  const sameTitleNotes = notes.filter((note) => note.title === title);
  const entity = stored
    ? entities.find((e) => e.id === stored.targetId)
    : sameTitleNotes.length === 0
      ? singleOf(entities.filter((e) => e.title === title))
      : undefined;
  if (entity) return { kind: entity.kind, targetId: entity.id, ...(entity.sub ? { sub: entity.sub } : {}) };
  if (stored?.targetId.startsWith('daily:')) return { kind: '每日笔记', date: stored.targetId.slice(6) };
  const note = stored ? notes.find((n) => n.id === stored.targetId) : singleOf(sameTitleNotes);
  if (note) return { kind: '笔记', noteId: note.id };
  if (stored) return { kind: '缺失', sub: texts.deleted };
  if (sameTitleNotes.length > 1) return { kind: '缺失', sub: texts.sameTitle };
  return { kind: '新建', sub: texts.create };
}

const singleOf = <T>(items: readonly T[]): T | undefined => (items.length === 1 ? items[0] : undefined);

// ---- re-linking an edited text ----

function commonEnds(a: string, b: string): { prefix: number; suffix: number } {
  let prefix = 0;
  const max = Math.min(a.length, b.length);
  while (prefix < max && a[prefix] === b[prefix]) prefix += 1;
  let suffix = 0;
  while (suffix < max - prefix && a[a.length - 1 - suffix] === b[b.length - 1 - suffix]) suffix += 1;
  return { prefix, suffix };
}

/**
 * The stored links of an edited text. Links outside the changed region move with the text; each wiki link
 * then keeps an exact explicit or moved link, or the target of the old link it was typed inside (same
 * title), or resolves to the one note, then the one entity, with its title; else it stays unstored.
 */
export function relinkText(
  text: string,
  oldText: string,
  oldLinks: readonly NoteLink[] | undefined,
  notes: readonly NotePage[],
  entities: readonly LinkEntity[],
  explicit: readonly NoteLink[] = [],
): NoteLink[] {
  const { prefix: p, suffix: q } = commonEnds(oldText, text);
  const delta = text.length - oldText.length;
  const kept: NoteLink[] = [];
  for (const link of oldLinks ?? []) {
    if (link.end <= p) kept.push(link);
    else if (link.start >= oldText.length - q) kept.push({ ...link, start: link.start + delta, end: link.end + delta });
  }
  const oldWiki = recognisedLinks(oldText).filter((l) => l.kind === 'wiki');
  const out: NoteLink[] = [];
  for (const link of recognisedLinks(text)) {
    if (link.kind !== 'wiki') continue;
    const exact = [...explicit, ...kept].find((l) => l.start === link.start && l.end === link.end);
    let targetId = exact?.targetId;
    if (targetId === undefined && link.start <= p && link.end >= text.length - q) {
      const before = oldWiki.find(
        (o) => o.title === link.title && o.start <= p && o.end >= oldText.length - q && o.end > p,
      );
      const storedBefore = before && oldLinks?.find((l) => l.start === before.start && l.end === before.end);
      targetId = storedBefore?.targetId;
    }
    targetId ??= singleOf(notes.filter((n) => n.title === link.title))?.id;
    targetId ??= singleOf(entities.filter((e) => e.title === link.title))?.id;
    if (targetId !== undefined) out.push({ start: link.start, end: link.end, targetId });
  }
  // Links an editor placed over other text (a task line's title, say) stay while the text around them does.
  const wikiRanges = new Set(
    recognisedLinks(text)
      .filter((l) => l.kind === 'wiki')
      .map((l) => `${l.start}:${l.end}`),
  );
  for (const link of kept) if (!wikiRanges.has(`${link.start}:${link.end}`)) out.push(link);
  return out.sort((a, b) => a.start - b.start);
}

// ---- the link index ----

export interface LinkEntry extends NoteLink {
  source: string;
  noteId?: string;
  date?: string;
  lineId?: string;
  snippet: string;
}

export interface NoteLinkIndex {
  sources: Record<string, LinkEntry[]>;
  incoming: Record<string, LinkEntry[]>;
}

export const emptyLinkIndex = (): NoteLinkIndex => ({ sources: {}, incoming: {} });

function snippetAt(text: string, at: number): string {
  const from = text.lastIndexOf('\n', at - 1) + 1;
  const to = text.indexOf('\n', at);
  return text
    .slice(from, to < 0 ? text.length : to)
    .replaceAll('[[', '')
    .replaceAll(']]', '');
}

export const noteSourceKey = (noteId: string) => `note:${noteId}`;
export const lineSourceKey = (date: string, lineId: string) => `daily:${date}:${lineId}`;

export function noteEntries(note: { id: string; body: string; links?: readonly NoteLink[] }): LinkEntry[] {
  return (note.links ?? []).map((link) => ({
    ...link,
    source: noteSourceKey(note.id),
    noteId: note.id,
    snippet: snippetAt(note.body, link.start),
  }));
}

export function lineEntries(date: string, line: DailyLine): LinkEntry[] {
  return (line.links ?? []).map((link) => ({
    ...link,
    source: lineSourceKey(date, line.id),
    date,
    lineId: line.id,
    snippet: snippetAt(line.text, link.start),
  }));
}

/** Replaces the entries of the changed sources (an empty list removes one) and rebuilds their targets' lists. */
export function updateLinkIndex(index: NoteLinkIndex, changed: Record<string, LinkEntry[]>): NoteLinkIndex {
  const sources = { ...index.sources };
  const incoming = { ...index.incoming };
  const touched = new Set<string>();
  for (const [key, entries] of Object.entries(changed)) {
    for (const entry of sources[key] ?? []) touched.add(entry.targetId);
    for (const entry of entries) touched.add(entry.targetId);
    if (entries.length > 0) sources[key] = entries;
    else delete sources[key];
  }
  for (const target of touched) {
    const kept = (index.incoming[target] ?? []).filter((entry) => !(entry.source in changed));
    const added = Object.values(changed).flatMap((entries) => entries.filter((e) => e.targetId === target));
    const list = [...kept, ...added];
    if (list.length > 0) incoming[target] = list;
    else delete incoming[target];
  }
  return { sources, incoming };
}

export function buildLinkIndex(
  notes: readonly { id: string; body: string; links?: NoteLink[] }[],
  dailyNotes: Record<string, readonly DailyLine[]>,
): NoteLinkIndex {
  const changed: Record<string, LinkEntry[]> = {};
  for (const note of notes) changed[noteSourceKey(note.id)] = noteEntries(note);
  for (const [date, lines] of Object.entries(dailyNotes))
    for (const line of lines) changed[lineSourceKey(date, line.id)] = lineEntries(date, line);
  return updateLinkIndex(emptyLinkIndex(), changed);
}

// ---- rewriting links after a rename or merge ----

/**
 * Gives every link that `matches` (outside fenced code) the title `title` in its own form and stores it with
 * `targetId`; other stored links move with the text.
 */
export function rewriteLinks(
  text: string,
  links: readonly NoteLink[] | undefined,
  matches: (link: RecognisedLink, stored: NoteLink | undefined) => boolean,
  title: string,
  targetId: string,
): { text: string; links: NoteLink[]; changed: boolean } {
  const fences = fencedRanges(text);
  const stored = links ?? [];
  const edits: { link: RecognisedLink; next: string; own?: NoteLink }[] = [];
  for (const link of recognisedLinks(text)) {
    if (inside(fences, link.start) || edits.some((e) => link.start < e.link.end)) continue;
    const own = storedLinkOf(link, stored);
    if (!matches(link, own)) continue;
    const next = linkText(link, title);
    if (next === text.slice(link.start, link.end) && own?.targetId === targetId) continue;
    edits.push({ link, next, ...(own ? { own } : {}) });
  }
  if (edits.length === 0) return { text, links: [...stored], changed: false };
  // An offset after the edits that end at or before it moves by their change in length.
  const shift = (at: number) =>
    edits.reduce((sum, e) => (e.link.end <= at ? sum + e.next.length - (e.link.end - e.link.start) : sum), 0);
  let out = '';
  let at = 0;
  const result: NoteLink[] = [];
  const owned = new Set(edits.map((e) => e.own));
  for (const e of edits) {
    out += text.slice(at, e.link.start) + e.next;
    at = e.link.end;
    const start = e.link.start + shift(e.link.start);
    result.push({ start: e.next.startsWith('#[[') ? start + 1 : start, end: start + e.next.length, targetId });
  }
  out += text.slice(at);
  for (const s of stored) {
    if (owned.has(s) || edits.some((e) => s.start < e.link.end && s.end > e.link.start)) continue;
    result.push({ ...s, start: s.start + shift(s.start), end: s.end + shift(s.start) });
  }
  return { text: out, links: result.sort((a, b) => a.start - b.start), changed: true };
}
