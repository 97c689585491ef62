import { describe, expect, it } from 'vitest';
import { createWorkspaceStore } from '../workspace/store';
import { defaultWorkspaceState } from '../workspace/state';
import type { DailyLine } from '../workspace/dailyNotes';
import {
  blockLinkKeys,
  linkLabel,
  makeResolver,
  recognisedLinks,
  relinkText,
  type LinkEntity,
  type NotePage,
} from './links';
import {
  addNote,
  dedupeNoteTitles,
  mergeNotes,
  rebuildLinks,
  removeNote,
  setDailyNotes,
  updateNote,
} from './noteActions';
import {
  dailyBacklinkCounts,
  findReferences,
  noteBacklinkCount,
  pageTargets,
  referencePaging,
  referenceResolver,
  referenceSources,
} from './references';

const note = (id: string, title: string, body = ''): NotePage => ({ id, title, body });

describe('recognising links', () => {
  it.each([
    ['#项目-A and more', [['tag', '项目-A']]],
    ['a#b', []],
    ['`[[Plan]]` and [[Real]]', [['wiki', 'Real']]],
    ['（#标签）', [['tag', '标签']]],
    [
      '[[[x] Done thing]] then "#quoted',
      [
        ['wiki', 'Done thing'],
        ['tag', 'quoted'],
      ],
    ],
    ['`#code` #tag', [['tag', 'tag']]],
  ])('%s', (text, expected) => {
    expect(recognisedLinks(text).map((l) => [l.kind, l.title])).toEqual(expected);
  });
});

describe('resolving titles', () => {
  const task: LinkEntity = { id: 'task:t1', title: 'Shared', kind: '任务' };
  const lone: LinkEntity = { id: 'task:t2', title: 'Only task', kind: '任务' };
  const notes = [note('n1', 'Twin'), note('n2', 'Twin'), note('n3', 'Shared')];

  it.each([
    ['2026-03-10', 'daily:2026-03-10'],
    ['2026-02-30', 'title:2026-02-30'],
    ['Twin', 'title:Twin'],
    ['Shared', 'note:n3'],
    ['Only task', 'task:t2'],
    ['Nobody', 'title:Nobody'],
  ])('%s resolves to %s', (title, key) => {
    expect(makeResolver(notes, [task, lone]).resolve(title)).toBe(key);
  });

  it('labels a shared title as missing until one note is renamed', () => {
    expect(linkLabel('Twin', undefined, notes, [])).toEqual({
      kind: '缺失',
      sub: '存在同名笔记，请重新选择链接目标',
    });
    const renamed = [note('n1', 'Twin'), note('n2', 'Other')];
    expect(linkLabel('Twin', undefined, renamed, [])).toEqual({ kind: '笔记', noteId: 'n1' });
    expect(relinkText('[[Twin]]', '', [], renamed, [])).toEqual([{ start: 0, end: 8, targetId: 'n1' }]);
    expect(linkLabel('Gone', { start: 0, end: 8, targetId: 'n9' }, renamed, [], 'en')).toEqual({
      kind: '缺失',
      sub: 'Original note was deleted',
    });
    expect(linkLabel('New page', undefined, renamed, [])).toMatchObject({ kind: '新建' });
    expect(linkLabel('2026-01-02', undefined, renamed, [])).toEqual({ kind: '每日笔记', date: '2026-01-02' });
  });

  it('takes the stored target of a block link, also one character into "#[[…]]"', () => {
    const resolver = makeResolver(notes, []);
    const block = { text: '#[[Twin]] and [[Shared]]', links: [{ start: 1, end: 9, targetId: 'n2' }] };
    expect([...blockLinkKeys(block, resolver)]).toEqual(['note:n2', 'note:n3']);
  });
});

describe('re-linking an edited text', () => {
  const notes = [note('a', 'Alpha'), note('b', 'Beta')];
  const old = 'see [[Alpha]] now';
  const stored = [{ start: 4, end: 13, targetId: 'a' }];

  it('drops the target when typing inside the link makes another title', () => {
    expect(relinkText('see [[Beta]] now', old, stored, notes, [])).toEqual([{ start: 4, end: 12, targetId: 'b' }]);
    expect(relinkText('see [[Alphas]] now', old, stored, notes, [])).toEqual([]);
  });

  it('keeps the target when typing before or after the link', () => {
    expect(relinkText('I see [[Alpha]] now', old, stored, [], [])).toEqual([{ start: 6, end: 15, targetId: 'a' }]);
    expect(relinkText('see [[Alpha]] now!', old, stored, [], [])).toEqual(stored);
  });
});

function storeWith(lines: Record<string, DailyLine[]> = {}) {
  return createWorkspaceStore({ ...defaultWorkspaceState(), dailyNotes: lines });
}

const noteById = (store: ReturnType<typeof storeWith>, id: string) =>
  store.getState().notes.find((n) => (n as NotePage).id === id) as NotePage;

describe('note store actions', () => {
  it('gives a second "Ideas" the title "Ideas 2" and indexes new links', () => {
    const store = storeWith();
    const first = addNote(store, { title: 'Ideas' });
    const second = addNote(store, { title: 'Ideas', body: 'from [[Ideas]]' });
    expect(noteById(store, second).title).toBe('Ideas 2');
    expect(store.getState().noteLinkIndex.incoming[first].map((e) => e.source)).toEqual([`note:${second}`]);
    removeNote(store, second);
    expect(store.getState().noteLinkIndex.incoming[first]).toBeUndefined();
  });

  it('renames links to the note in their own form, outside fenced code', () => {
    const store = storeWith({
      '2026-03-01': [{ id: 'l1', text: 'tagged #Plan today', indent: 0 }],
    });
    const plan = addNote(store, { title: 'Plan' });
    const other = addNote(store, {
      title: 'Other',
      body: ['- [[[x] Plan]] shipped', '```', '[[Plan]]', '```', '[[Plan]] again'].join('\n'),
    });
    updateNote(store, plan, { title: '  Q3 plan ' });
    expect(noteById(store, plan).title).toBe('Q3 plan');
    expect(noteById(store, other).body.split('\n')).toEqual([
      '- [[[x] Q3 plan]] shipped',
      '```',
      '[[Plan]]',
      '```',
      '[[Q3 plan]] again',
    ]);
    const line = (store.getState().dailyNotes['2026-03-01'] as DailyLine[])[0];
    expect(line.text).toBe('tagged #[[Q3 plan]] today');
    expect(line.links).toEqual([{ start: 8, end: 19, targetId: plan }]);
    // Links stay with the note through a second rename.
    updateNote(store, plan, { title: 'Plan_B' });
    expect((store.getState().dailyNotes['2026-03-01'] as DailyLine[])[0].text).toBe('tagged #[[Plan_B]] today');
    expect(noteById(store, other).body.split('\n')[4]).toBe('[[Plan_B]] again');
    // The fenced link keeps the target it was stored with, though its text stays as written.
    expect(store.getState().noteLinkIndex.incoming[plan].map((e) => e.snippet)).toEqual([
      '- [x] Plan_B shipped',
      'Plan',
      'Plan_B again',
      'tagged #Plan_B today',
    ]);
  });

  it('a blank title becomes the untitled text', () => {
    const store = storeWith();
    const id = addNote(store, { title: 'X' });
    updateNote(store, id, { title: '   ' }, 'Untitled');
    expect(noteById(store, id).title).toBe('Untitled');
  });

  it('merges notes of one title into the earliest and retargets links', () => {
    const store = createWorkspaceStore({
      ...defaultWorkspaceState(),
      notes: [
        { id: 'n2', title: 'Dup', body: 'second', createdAt: '2026-01-02T00:00:00.000Z' },
        { id: 'n1', title: 'Dup', body: 'first', createdAt: '2026-01-01T00:00:00.000Z' },
        { id: 'n3', title: 'Ref', body: 'to [[Dup]]', links: [{ start: 3, end: 10, targetId: 'n2' }] },
      ],
    });
    expect(dedupeNoteTitles(store)).toBe(1);
    const notes = store.getState().notes as NotePage[];
    expect(notes.map((n) => n.id)).toEqual(['n1', 'n3']);
    expect(notes[0].body).toBe('first\nsecond');
    expect(notes[1].links).toEqual([{ start: 3, end: 10, targetId: 'n1' }]);
    expect(mergeNotes(store, 'n1', 'n1')).toBe(false);
  });

  it('keeps daily links current and counts backlinks without self-links', () => {
    const store = storeWith();
    const page = addNote(store, { title: 'Page', body: 'me: [[Page]]' });
    setDailyNotes(store, '2026-03-02', [
      { id: 'a', text: 'about [[Page]]', indent: 0 },
      { id: 'b', text: 'see [[2026-03-01]]', indent: 0 },
    ]);
    const state = store.getState();
    expect(noteBacklinkCount(state.noteLinkIndex, page)).toBe(1);
    const sources = referenceSources(state);
    const resolver = referenceResolver(state);
    expect(dailyBacklinkCounts(sources, resolver).get('2026-03-01')).toBe(1);
    const groups = findReferences(sources, pageTargets({ kind: 'note', id: page, title: 'Page' }), resolver);
    expect(groups.map((g) => g.source.key)).toEqual(['daily:2026-03-02']);
    setDailyNotes(store, '2026-03-02', [{ id: 'b', text: 'see [[2026-03-01]]', indent: 0 }]);
    expect(noteBacklinkCount(store.getState().noteLinkIndex, page)).toBe(0);
  });

  it('references carry their enclosing texts and skip their subtree', () => {
    const store = storeWith({
      '2026-03-03': [
        { id: 'p', text: 'Meeting', indent: 0 },
        { id: 'c', text: 'talked about [[Topic]]', indent: 1 },
        { id: 'g', text: 'more on [[Topic]]', indent: 2 },
        { id: 's', text: '[[Topic]] again', indent: 0 },
      ],
    });
    const topic = addNote(store, { title: 'Topic' });
    rebuildLinks(store);
    const state = store.getState();
    const groups = findReferences(
      referenceSources(state),
      pageTargets({ kind: 'note', id: topic, title: 'Topic' }),
      referenceResolver(state),
    );
    expect(groups[0].references.map((r) => [r.blockId, r.path])).toEqual([
      ['c', ['Meeting']],
      ['s', []],
    ]);
  });

  it('pages 45 references as 20, 40, 45', () => {
    expect([0, 1, 2].map((clicks) => referencePaging(45, clicks))).toEqual([
      { shown: 20, remaining: 25 },
      { shown: 40, remaining: 5 },
      { shown: 45, remaining: 0 },
    ]);
  });
});

describe('the link index watcher', () => {
  it('rebuilds the index when daily lines change outside the note actions', async () => {
    const { watchLinkIndex } = await import('./noteActions');
    const store = createWorkspaceStore({
      ...defaultWorkspaceState(),
      notes: [{ id: 'n1', title: 'Plan', body: '' }],
    });
    const stop = watchLinkIndex(store);
    store.setState({ ready: true });
    store.setState({
      dailyNotes: {
        '2026-03-04': [{ id: 'x', text: '[[Plan]]', indent: 0, links: [{ start: 0, end: 8, targetId: 'n1' }] }],
      },
    });
    expect(store.getState().noteLinkIndex.incoming.n1.map((e) => e.source)).toEqual(['daily:2026-03-04:x']);
    stop();
  });

  // The window starts the watcher after its first paint, which may be before or after the stored workspace came.
  it.each([
    ['before', false],
    ['after', true],
  ])('resolves the stored text once the workspace came, started %s it', async (_when, readyFirst) => {
    const { watchLinkIndex } = await import('./noteActions');
    const store = createWorkspaceStore({ ...defaultWorkspaceState(), notes: [{ id: 'n1', title: 'Plan', body: '' }] });
    const arrive = () =>
      store.setState({ ready: true, dailyNotes: { '2026-03-04': [{ id: 'x', text: 'see [[Plan]]', indent: 0 }] } });
    if (readyFirst) arrive();
    const stop = watchLinkIndex(store);
    if (!readyFirst) arrive();
    expect(store.getState().noteLinkIndex.incoming.n1?.map((e) => e.source)).toEqual(['daily:2026-03-04:x']);
    stop();
  });
});

describe('following a target title', () => {
  it('rewrites only stored links to the target, keeping their boxes', async () => {
    const { followTargetTitle } = await import('./noteActions');
    const store = createWorkspaceStore({
      ...defaultWorkspaceState(),
      notes: [
        { id: 't', title: 'Old', body: '' },
        {
          id: 's',
          title: 'S',
          body: '[[[ ] New]] and [[New]]',
          links: [{ start: 0, end: 11, targetId: 't' }],
        },
      ],
    });
    followTargetTitle(store, 't', 'Old');
    const source = (store.getState().notes as NotePage[])[1];
    expect(source.body).toBe('[[[ ] Old]] and [[New]]');
    expect(source.links).toEqual([{ start: 0, end: 11, targetId: 't' }]);
  });
});
