// The three lists of the notes area: the stream of daily notes, the list of
// all pages, and the open (or done) todos gathered from every page; with the
// page keys, copy links and relative date labels they show.
import { addDays, dateOf, isRealDate } from '../calendar/dates';
import { expandLocalRepeats } from '../calendar/blocks/localRepeats';
import type { TimeBlock } from '../calendar/blocks/timeBlock';
import { dailyLines } from '../workspace/dailyNotes';
import type { NoteBlock } from './blocks';
import { linkableNotes, type NoteLinkIndex, type Resolver } from './links';
import { dailyBacklinkCounts, noteBacklinkCount, type ReferenceSource } from './references';

export type PageRef =
  | { kind: 'daily'; date: string }
  | { kind: 'note'; id: string; title: string }
  | { kind: 'task'; id: string; title: string };

export function pageKey(page: PageRef): string {
  if (page.kind === 'daily') return `m:daily:${page.date}`;
  return page.kind === 'note' ? `m:${page.id}` : `t:${page.id}`;
}

export function copyLink(page: PageRef): string {
  if (page.kind === 'daily') return `zarp://day/${page.date}`;
  return `zarp://${page.kind === 'note' ? 'page' : 'task'}/${encodeURIComponent(page.title)}`;
}

// ---- daily stream ----

/** The days shown, newest first: from the later of today and the focus back `span` days, or to the focus. */
export function streamDays(today: string, focus: string, span: number): string[] {
  const newest = focus > today ? focus : today;
  let oldest = addDays(newest, -(span - 1));
  if (focus < oldest) oldest = focus;
  const days: string[] = [];
  for (let day = newest; day >= oldest; day = addDays(day, -1)) days.push(day);
  return days;
}

export interface DayItem {
  id: string;
  title: string;
  allDay: boolean;
  startMin: number;
  endMin: number;
}

export interface ExternalEvent extends DayItem {
  date: string;
}

/**
 * The calendar items of each shown day: confirmed blocks not excluded on it (repeating ones without a
 * calendar as occurrences) and external events; all-day first, then by start and end.
 */
export function dayItems(
  blocks: readonly TimeBlock[],
  events: readonly ExternalEvent[],
  days: readonly string[],
): Map<string, DayItem[]> {
  const shown = new Set(days);
  const out = new Map<string, DayItem[]>();
  const add = (date: string, item: DayItem) => {
    if (!shown.has(date)) return;
    const list = out.get(date) ?? [];
    list.push(item);
    out.set(date, list);
  };
  if (days.length > 0) {
    const sorted = [...days].sort();
    const confirmed = blocks.filter((b) => b.status === 'confirmed');
    for (const block of expandLocalRepeats(confirmed, sorted[0], sorted[sorted.length - 1]))
      add(block.date, {
        id: block.id,
        title: block.title,
        allDay: block.allDay === true,
        startMin: block.startMin,
        endMin: block.endMin,
      });
  }
  for (const event of events) add(event.date, event);
  for (const list of out.values())
    list.sort((a, b) => Number(b.allDay) - Number(a.allDay) || a.startMin - b.startMin || a.endMin - b.endMin);
  return out;
}

export const STREAM_VIRTUAL_LINES = 100;
export const STREAM_VIRTUAL_DAYS = 30;

export function streamIsVirtual(lineCounts: readonly number[]): boolean {
  return lineCounts.length > STREAM_VIRTUAL_DAYS || lineCounts.reduce((a, b) => a + b, 0) > STREAM_VIRTUAL_LINES;
}

export function dayHeightEstimate(lines: number, isToday: boolean): number {
  return Math.max(isToday ? 400 : 160, 120 + 40 * lines);
}

// ---- all pages ----

export type SortMode = 'manual' | 'title' | 'links' | 'backs' | 'date';

export interface PageEntry {
  page: PageRef;
  title: string;
  body: string;
  links: number;
  backlinks: number;
  /** Milliseconds since the epoch. */
  time: number;
  order?: number;
}

export const HIDE_DAILY_KEY = 'zarp:all-pages-hide-daily';

export function readHideDaily(storage: Pick<Storage, 'getItem'>): boolean {
  try {
    return storage.getItem(HIDE_DAILY_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeHideDaily(storage: Pick<Storage, 'setItem'>, hide: boolean): void {
  try {
    storage.setItem(HIDE_DAILY_KEY, hide ? '1' : '0');
  } catch {
    // The setting only lasts this session then.
  }
}

const timeOf = (...texts: unknown[]) => {
  for (const text of texts) {
    const time = typeof text === 'string' ? Date.parse(text) : NaN;
    if (Number.isFinite(time)) return time;
  }
  return 0;
};

/** Every note, and (unless hidden) every daily note with a non-blank line. */
export function pageEntries(
  state: { notes: readonly unknown[]; dailyNotes: Record<string, unknown>; dailyDocuments: Record<string, unknown> },
  index: NoteLinkIndex,
  sources: readonly ReferenceSource[],
  resolver: Resolver,
  hideDaily: boolean,
): PageEntry[] {
  const entries: PageEntry[] = linkableNotes(state.notes).map((note) => {
    const record = note as unknown as Record<string, unknown>;
    return {
      page: { kind: 'note', id: note.id, title: note.title },
      title: note.title,
      body: note.body,
      links: note.links?.length ?? 0,
      backlinks: noteBacklinkCount(index, note.id),
      time: timeOf(note.updatedAt, note.createdAt),
      ...(typeof record.collectionOrder === 'number' ? { order: record.collectionOrder } : {}),
    };
  });
  if (hideDaily) return entries;
  const daily = dailyBacklinkCounts(sources, resolver);
  for (const date of Object.keys(state.dailyNotes)) {
    const lines = dailyLines(state.dailyNotes, date);
    if (!lines.some((line) => line.text.trim() !== '')) continue;
    const doc = state.dailyDocuments[date] as { title?: unknown; updatedAt?: unknown } | undefined;
    const title = typeof doc?.title === 'string' && doc.title !== '' ? doc.title : date;
    entries.push({
      page: { kind: 'daily', date },
      title,
      body: lines.map((line) => line.text).join('\n'),
      links: lines.reduce((n, line) => n + (line.links?.length ?? 0), 0),
      backlinks: daily.get(date) ?? 0,
      time: timeOf(doc?.updatedAt, `${date}T00:00:00.000Z`),
    });
  }
  return entries;
}

const chinese = new Intl.Collator('zh-Hans-CN');

export function sortEntries(entries: readonly PageEntry[], mode: SortMode): PageEntry[] {
  const byDate = (a: PageEntry, b: PageEntry) => b.time - a.time;
  const list = [...entries];
  if (mode === 'manual' && list.some((e) => e.order !== undefined))
    return list.sort((a, b) =>
      a.order !== undefined && b.order !== undefined
        ? a.order - b.order
        : a.order !== undefined
          ? -1
          : b.order !== undefined
            ? 1
            : 0,
    );
  if (mode === 'title') return list.sort((a, b) => chinese.compare(a.title, b.title));
  if (mode === 'links') return list.sort((a, b) => b.links - a.links);
  if (mode === 'backs') return list.sort((a, b) => b.backlinks - a.backlinks);
  return list.sort(byDate);
}

export function searchEntries(entries: readonly PageEntry[], query: string): PageEntry[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [...entries];
  return entries.filter((e) => e.title.toLowerCase().includes(q) || e.body.toLowerCase().includes(q));
}

/** "Select all" is on when every listed note is selected (daily notes cannot be selected). */
export function allNotesSelected(entries: readonly PageEntry[], selected: ReadonlySet<string>): boolean {
  const notes = entries.filter((e) => e.page.kind === 'note');
  return notes.length > 0 && notes.every((e) => e.page.kind === 'note' && selected.has(e.page.id));
}

export const PAGE_ROW_HEIGHT = 39;

// ---- todo references ----

export const TODO_PAGE_SIZES = [5, 7, 10, 20] as const;

export interface TodoReference {
  source: string;
  block: NoteBlock;
}

export interface TodoPage {
  pages: number;
  page: number;
  groups: { source: string; references: TodoReference[] }[];
}

/** Orders sources: daily notes newest first, notes by title and id, then the rest. */
export function todoSourceOrder(sources: readonly ReferenceSource[]): ReferenceSource[] {
  const rank = (s: ReferenceSource) => (s.key.startsWith('daily:') ? 0 : s.key.startsWith('note:') ? 1 : 2);
  return [...sources].sort((a, b) => {
    const r = rank(a) - rank(b);
    if (r !== 0) return r;
    if (rank(a) === 0) return b.key.localeCompare(a.key);
    if (rank(a) === 1) return chinese.compare(a.title, b.title) || a.key.localeCompare(b.key);
    return 0;
  });
}

/** One page of the todos whose checked state is `done`, paged over all sources together. */
export function todoPage(sources: readonly ReferenceSource[], done: boolean, size: number, page: number): TodoPage {
  const all: TodoReference[] = [];
  for (const source of todoSourceOrder(sources))
    for (const block of source.blocks)
      if (block.type === 'todo' && block.text.trim() !== '' && (block.checked === true) === done)
        all.push({ source: source.key, block });
  const pages = Math.max(1, Math.ceil(all.length / size));
  const current = Math.min(Math.max(1, page), pages);
  const groups: TodoPage['groups'] = [];
  for (const ref of all.slice((current - 1) * size, current * size)) {
    const last = groups[groups.length - 1];
    if (last && last.source === ref.source) last.references.push(ref);
    else groups.push({ source: ref.source, references: [ref] });
  }
  return { pages, page: current, groups };
}

// ---- relative date labels ----

export type RelativeLabel =
  { kind: 'justNow' } | { kind: 'today' } | { kind: 'yesterday' } | { kind: 'date'; date: string };

/** A time's label; a day given as "YYYY-MM-DD" compares by date only. Nothing for what does not parse. */
export function relativeLabel(value: string, nowMs: number, zone: string): RelativeLabel | undefined {
  const today = dateOf(nowMs, zone);
  let date: string;
  if (/^\d{4}-\d{2}-\d{2}$/.test(value)) {
    if (!isRealDate(value)) return undefined;
    date = value;
  } else {
    const time = Date.parse(value);
    if (!Number.isFinite(time)) return undefined;
    if (nowMs - time >= 0 && nowMs - time < 120_000) return { kind: 'justNow' };
    date = dateOf(time, zone);
  }
  if (date === today) return { kind: 'today' };
  if (date === addDays(today, -1)) return { kind: 'yesterday' };
  return { kind: 'date', date };
}

export const RELATIVE_TEXTS = {
  zh: { justNow: '刚刚', today: '今天', yesterday: '昨天' },
  en: { justNow: 'Just now', today: 'Today', yesterday: 'Yesterday' },
} as const;

export function relativeText(label: RelativeLabel | undefined, lang: 'zh' | 'en'): string {
  if (!label) return '';
  return label.kind === 'date' ? label.date : RELATIVE_TEXTS[lang][label.kind];
}
