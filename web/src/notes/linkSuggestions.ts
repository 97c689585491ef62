// Suggestions while typing a link: after "[[" the notes and entities whose
// title or detail holds the query, and inside a tag the titles that hold every
// word of it; and how a chosen target is written into the text.
import { summaryText } from './blocks';
import type { LinkEntity, NotePage } from './links';

export { tagText } from './links';

export interface Suggestion {
  /** The link target: a note id, an entity id, or "title:" and the title for a new page. */
  target: string;
  title: string;
  kind: '笔记' | LinkEntity['kind'] | '新建';
  sub?: string;
  count?: number;
}

export const SUGGESTION_TEXTS = {
  zh: { sameTitle: ' · 同名页 ', empty: '空页面', newNote: '新笔记' },
  en: { sameTitle: ' · Same title ', empty: 'Empty page', newNote: 'New Note' },
} as const;

/** The query of a wiki link being typed: the text after the last "[[" before the caret, with no "]" or line feed. */
export function wikiQuery(text: string, caret: number): string | undefined {
  const before = text.slice(0, caret);
  const open = before.lastIndexOf('[[');
  if (open < 0) return undefined;
  const query = before.slice(open + 2);
  return /[\]\n]/.test(query) ? undefined : query;
}

export function wikiSuggestions(
  query: string,
  notes: readonly NotePage[],
  entities: readonly LinkEntity[],
  options: {
    editedNoteId?: string;
    ownTarget?: string;
    timeText?: (note: NotePage) => string;
    lang?: 'zh' | 'en';
  } = {},
): Suggestion[] {
  const texts = SUGGESTION_TEXTS[options.lang ?? 'zh'];
  const byTitle = new Map<string, NotePage[]>();
  for (const note of notes) byTitle.set(note.title, [...(byTitle.get(note.title) ?? []), note]);
  const seen = new Set<string>();
  const all: Suggestion[] = [];
  for (const note of notes) {
    if (note.id === options.editedNoteId || note.id === options.ownTarget || seen.has(note.id)) continue;
    seen.add(note.id);
    const twins = byTitle.get(note.title) ?? [];
    const sub =
      twins.length > 1
        ? `${summaryText(note.body) || texts.empty}${texts.sameTitle}${twins.indexOf(note) + 1}/${twins.length}`
        : (options.timeText?.(note) ?? '');
    all.push({ target: note.id, title: note.title, kind: '笔记', sub });
  }
  for (const entity of entities) {
    if (entity.id === options.ownTarget || seen.has(entity.id)) continue;
    seen.add(entity.id);
    all.push({ target: entity.id, title: entity.title, kind: entity.kind, ...(entity.sub ? { sub: entity.sub } : {}) });
  }
  const q = query.trim().toLowerCase();
  const found = all
    .filter((s) => s.title.toLowerCase().includes(q) || (s.sub ?? '').toLowerCase().includes(q))
    .slice(0, 8);
  if (q !== '' && !found.some((s) => s.title.toLowerCase() === q))
    found.push({ target: `title:${query.trim()}`, title: query.trim(), kind: '新建', sub: texts.newNote });
  return found;
}

/** Writes "[[title]]" over the typed "[[query" (and a closing "]]" right after it), or at the end. */
export function insertWikiLink(text: string, caret: number, title: string): { text: string; caret: number } {
  const link = `[[${title}]]`;
  const open = text.slice(0, caret).lastIndexOf('[[');
  if (open < 0) return { text: text + link, caret: text.length + link.length };
  let end = caret;
  const close = text.indexOf(']]', caret);
  if (close >= 0) {
    const between = text.slice(caret, close);
    if (!between.includes('\n') && !between.includes('[[')) end = close + 2;
  }
  return { text: text.slice(0, open) + link + text.slice(end), caret: open + link.length };
}

const TAG_BEFORE_CARET = /(?:^|[\s(（[，。、:：;；!！?？"'“‘])#([\p{L}\p{N}_/-]*)$/u;

/** The query of a tag around the caret ("#" not followed by "["), or nothing. */
export function tagQuery(text: string, caret: number): string | undefined {
  const match = TAG_BEFORE_CARET.exec(text.slice(0, caret));
  if (!match || text[caret - match[1].length] === '[') return undefined;
  return match[1];
}

const normalise = (text: string) =>
  text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .replaceAll('[[', '')
    .replaceAll(']]', '')
    .toLowerCase();

export function tagSuggestions(
  query: string,
  notes: readonly NotePage[],
  entities: readonly LinkEntity[],
  titleKeysInUse: ReadonlyMap<string, number>,
  counts: ReadonlyMap<string, number> = new Map(),
): { suggestions: Suggestion[]; create?: Suggestion } {
  const words = normalise(query).split(/\s+/).filter(Boolean);
  if (words.length === 0) return { suggestions: [] };
  const seen = new Set<string>();
  const all: Suggestion[] = [];
  const add = (s: Suggestion) => {
    if (seen.has(s.target)) return;
    seen.add(s.target);
    all.push(s);
  };
  for (const note of notes)
    add({ target: note.id, title: note.title, kind: '笔记', count: counts.get(`note:${note.id}`) ?? 0 });
  for (const entity of entities)
    if (entity.kind !== '日程')
      add({ target: entity.id, title: entity.title, kind: entity.kind, count: counts.get(entity.id) ?? 0 });
  for (const [key, count] of titleKeysInUse)
    add({ target: key, title: key.slice('title:'.length), kind: '新建', count });
  const matching = all.filter((s) => words.every((w) => normalise(s.title).includes(w)));
  const q = normalise(query);
  const exact = matching.filter((s) => s.title === query);
  const starts = matching.filter((s) => s.title !== query && normalise(s.title).startsWith(q));
  const rest = matching.filter((s) => s.title !== query && !normalise(s.title).startsWith(q));
  const suggestions = [...exact, ...starts, ...rest].slice(0, 50);
  const create = all.some((s) => s.title === query)
    ? undefined
    : { target: `title:${query}`, title: query, kind: '新建' as const };
  return { suggestions, ...(create ? { create } : {}) };
}
