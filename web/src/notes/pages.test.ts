import { describe, expect, it } from 'vitest';
import type { TimeBlock } from '../calendar/blocks/timeBlock';
import { defaultWorkspaceState } from '../workspace/state';
import { blockFromLine } from './blockOps';
import { relinkAll } from './noteActions';
import {
  allNotesSelected,
  copyLink,
  dayItems,
  pageEntries,
  pageKey,
  readHideDaily,
  relativeLabel,
  searchEntries,
  sortEntries,
  streamDays,
  todoPage,
  writeHideDaily,
  type PageEntry,
} from './pages';
import { referenceResolver, referenceSources, type ReferenceSource } from './references';

describe('the daily stream', () => {
  it('runs back from the later of today and the focus, extended to an older focus', () => {
    const days = streamDays('2026-03-10', '2026-02-01', 7);
    expect(days[0]).toBe('2026-03-10');
    expect(days.at(-1)).toBe('2026-02-01');
    expect(days).toHaveLength(38);
    expect(streamDays('2026-03-10', '2026-03-12', 3)).toEqual(['2026-03-12', '2026-03-11', '2026-03-10']);
  });

  it('counts confirmed blocks, occurrences of local series and events, all-day first', () => {
    const block = (id: string, fields: Partial<TimeBlock>): TimeBlock => ({
      id,
      title: id,
      date: '2026-03-09',
      startMin: 600,
      endMin: 660,
      category: 'focus',
      status: 'confirmed',
      ...fields,
    });
    const items = dayItems(
      [
        block('late', { startMin: 900, endMin: 960 }),
        block('draft', { status: 'proposed' }),
        block('daily', {
          date: '2026-03-01',
          startMin: 480,
          endMin: 500,
          repeat: 'day',
          excludedDates: ['2026-03-10'],
        }),
        block('bound', { repeat: 'day', date: '2026-03-01', calendarProvider: 'google', calendarId: 'c' }),
      ],
      [{ id: 'e', title: 'Holiday', date: '2026-03-09', allDay: true, startMin: 0, endMin: 1440 }],
      ['2026-03-10', '2026-03-09'],
    );
    expect(items.get('2026-03-09')?.map((i) => i.title)).toEqual(['Holiday', 'daily', 'late']);
    expect(items.get('2026-03-10')).toBeUndefined();
  });
});

describe('all pages', () => {
  const state = {
    ...defaultWorkspaceState(),
    notes: [
      { id: 'a', title: 'Beta', body: 'links [[Alpha]]', createdAt: '2026-03-01T00:00:00.000Z' },
      { id: 'b', title: 'Alpha', body: 'hidden word', updatedAt: '2026-03-05T00:00:00.000Z' },
    ],
    dailyNotes: {
      '2026-03-02': [{ id: 'x', text: 'about [[Alpha]] and [[2026-03-03]]', indent: 0 }],
      '2026-03-03': [{ id: 'y', text: '   ', indent: 0 }],
    },
  };
  const linked = { ...state, ...relinkAll(state) };
  const entries = (hide: boolean) =>
    pageEntries(linked, linked.noteLinkIndex, referenceSources(linked), referenceResolver(linked), hide);

  it('lists notes and non-blank days with their link and backlink counts', () => {
    const list = entries(false);
    expect(list.map((e) => [e.title, e.links, e.backlinks])).toEqual([
      ['Beta', 1, 0],
      ['Alpha', 0, 2],
      ['2026-03-02', 1, 0],
    ]);
    expect(entries(true)).toHaveLength(2);
  });

  it('sorts, treats manual without orders as date, and searches the body', () => {
    const list = entries(false);
    expect(sortEntries(list, 'manual')).toEqual(sortEntries(list, 'date'));
    expect(sortEntries(list, 'date').map((e) => e.title)).toEqual(['Alpha', '2026-03-02', 'Beta']);
    expect(sortEntries(list, 'backs')[0].title).toBe('Alpha');
    expect(searchEntries(list, '  HIDDEN ').map((e) => e.title)).toEqual(['Alpha']);
    const ordered: PageEntry[] = list.map((e, i) => (i === 2 ? e : { ...e, order: 2 - i }));
    expect(sortEntries(ordered, 'manual').map((e) => e.title)).toEqual(['Alpha', 'Beta', '2026-03-02']);
    expect(allNotesSelected(list, new Set(['a', 'b']))).toBe(true);
    expect(allNotesSelected(list, new Set(['a']))).toBe(false);
  });

  it('keeps the hide-daily setting as "1" or "0"', () => {
    const map = new Map<string, string>();
    const storage = {
      getItem: (k: string) => map.get(k) ?? null,
      setItem: (k: string, v: string) => void map.set(k, v),
    };
    expect(readHideDaily(storage)).toBe(false);
    writeHideDaily(storage, true);
    expect(map.get('zarp:all-pages-hide-daily')).toBe('1');
    expect(readHideDaily(storage)).toBe(true);
  });

  it('gives page keys and copy links', () => {
    expect(pageKey({ kind: 'daily', date: '2026-03-01' })).toBe('m:daily:2026-03-01');
    expect(pageKey({ kind: 'note', id: 'n', title: 'x' })).toBe('m:n');
    expect(copyLink({ kind: 'note', id: 'n', title: 'Q3 plan' })).toBe('zarp://page/Q3%20plan');
    expect(copyLink({ kind: 'task', id: 't', title: '写/报告' })).toBe('zarp://task/%E5%86%99%2F%E6%8A%A5%E5%91%8A');
    expect(copyLink({ kind: 'daily', date: '2026-03-01' })).toBe('zarp://day/2026-03-01');
  });
});

describe('todo references', () => {
  const todos = (key: string, n: number, checked = false): ReferenceSource => ({
    key,
    title: key,
    blocks: Array.from({ length: n }, (_, i) => ({
      ...blockFromLine(`${key}-${i}`, `- [${checked ? 'x' : ' '}] do ${i}`),
    })),
  });

  it('pages 23 open todos by 7 into 4 pages and clamps the page asked for', () => {
    const sources = [
      todos('note:b', 10),
      todos('daily:2026-03-01', 8),
      todos('daily:2026-03-02', 5),
      todos('note:x', 3, true),
    ];
    const page = todoPage(sources, false, 7, 9);
    expect(page.pages).toBe(4);
    expect(page.page).toBe(4);
    expect(page.groups.map((g) => [g.source, g.references.length])).toEqual([['note:b', 2]]);
    const first = todoPage(sources, false, 7, 1);
    expect(first.groups.map((g) => [g.source, g.references.length])).toEqual([
      ['daily:2026-03-02', 5],
      ['daily:2026-03-01', 2],
    ]);
    expect(todoPage([], true, 7, 3)).toEqual({ pages: 1, page: 1, groups: [] });
  });
});

describe('relative date labels', () => {
  const now = Date.parse('2026-03-10T08:00:00Z');
  it.each([
    ['2026-03-10T07:59:00Z', { kind: 'justNow' }],
    ['2026-03-10T01:00:00Z', { kind: 'today' }],
    ['2026-03-09T23:00:00Z', { kind: 'today' }],
    ['2026-03-09T10:00:00Z', { kind: 'yesterday' }],
    ['2026-03-10', { kind: 'today' }],
    ['2026-03-09', { kind: 'yesterday' }],
    ['2026-03-01', { kind: 'date', date: '2026-03-01' }],
    ['not a time', undefined],
  ])('%s in Shanghai', (value, label) => {
    expect(relativeLabel(value, now, 'Asia/Shanghai')).toEqual(label);
  });
});
