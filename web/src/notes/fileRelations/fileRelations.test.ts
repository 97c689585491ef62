import { describe, expect, it } from 'vitest';
import { fileRelations, localRelations, relationAddress, type RelationSource } from './fileRelations';

const note = (id: string, title: string, kind?: string) => ({ id, title, body: '', ...(kind ? { kind } : {}) });
const task = (id: string, title: string, parentId?: string) => ({
  id,
  title,
  projectId: '',
  hours: 1,
  status: 'unscheduled',
  ...(parentId ? { parentId } : {}),
});
const link = (from: { noteId?: string; date?: string }, targetId: string) => ({
  ...from,
  targetId,
  start: 0,
  end: 1,
  source: from.noteId ? `note:${from.noteId}` : `daily:${from.date}:l`,
  snippet: '',
});

const source = (over: Partial<RelationSource>): RelationSource => ({
  notes: [],
  tasks: [],
  noteLinkIndex: { sources: {} },
  ...over,
});

describe('fileRelations', () => {
  const cases: {
    name: string;
    source: RelationSource;
    nodes: string[];
    edges: string[];
  }[] = [
    {
      name: 'a note links another note and a task; lone notes stay, lone tasks do not',
      source: source({
        notes: [note('a', 'A'), note('b', 'B'), note('c', 'C')],
        tasks: [task('t', 'T'), task('u', 'U')],
        noteLinkIndex: { sources: { 'note:a': [link({ noteId: 'a' }, 'b'), link({ noteId: 'a' }, 'task:t')] } },
      }),
      nodes: ['note:a:note', 'note:b:note', 'note:c:note', 'task:t:task'],
      edges: ['note:a>note:b:link', 'note:a>task:t:link'],
    },
    {
      name: 'task hierarchy, with a missing parent and a task that names itself dropped',
      source: source({ tasks: [task('p', 'P'), task('c', 'C', 'p'), task('o', 'O', 'gone'), task('s', 'S', 's')] }),
      nodes: ['task:c:task', 'task:p:task'],
      edges: ['task:p>task:c:parent'],
    },
    {
      name: 'what a canvas shows is an embed; a note linking the canvas is a link',
      source: source({
        notes: [note('cv', 'Board', 'canvas'), note('n', 'N')],
        tasks: [task('t', 'T')],
        noteLinkIndex: {
          sources: {
            'note:cv': [link({ noteId: 'cv' }, 'n'), link({ noteId: 'cv' }, 'task:t')],
            'note:n': [link({ noteId: 'n' }, 'cv')],
          },
        },
      }),
      nodes: ['note:cv:canvas', 'note:n:note', 'task:t:task'],
      edges: ['note:cv>note:n:embed', 'note:cv>task:t:embed', 'note:n>note:cv:link'],
    },
    {
      name: 'days appear through their links; deleted targets, unresolved titles and repeats do not',
      source: source({
        notes: [note('a', 'A'), note('d', '2026-01-01', 'daily')],
        noteLinkIndex: {
          sources: {
            'daily:2026-03-04:l': [link({ date: '2026-03-04' }, 'a'), link({ date: '2026-03-04' }, 'a')],
            'note:a': [
              link({ noteId: 'a' }, 'deleted'),
              link({ noteId: 'a' }, 'title:Nowhere'),
              link({ noteId: 'a' }, 'a'),
            ],
          },
        },
      }),
      nodes: ['daily:2026-03-04:daily', 'note:a:note'],
      edges: ['daily:2026-03-04>note:a:link'],
    },
    {
      name: 'untitled pages get the placeholder; malformed records are skipped',
      source: source({ notes: [note('x', ''), null, { id: 1 }], tasks: [{ title: 'no id' }] }),
      nodes: ['note:x:note'],
      edges: [],
    },
  ];
  it.each(cases)('$name', ({ source: s, nodes, edges }) => {
    const graph = fileRelations(s, 'Untitled');
    expect(graph.nodes.map((n) => `${n.id}:${n.kind}`)).toEqual(nodes);
    expect(graph.edges.map((e) => `${e.from}>${e.to}:${e.kind}`)).toEqual(edges);
  });

  it('labels untitled pages with the given text', () => {
    expect(fileRelations(source({ notes: [note('x', '')] }), 'Untitled').nodes[0].label).toBe('Untitled');
  });
});

describe('localRelations', () => {
  // a - b - c - d in a line (links and a task tree), e alone.
  const graph = fileRelations(
    source({
      notes: [note('a', 'A'), note('b', 'B'), note('e', 'E')],
      tasks: [task('c', 'C'), task('d', 'D', 'c')],
      noteLinkIndex: {
        sources: { 'note:a': [link({ noteId: 'a' }, 'b')], 'note:b': [link({ noteId: 'b' }, 'task:c')] },
      },
    }),
    'Untitled',
  );
  it.each([
    { centre: 'note:b', depth: 1, nodes: ['note:a', 'note:b', 'task:c'], edges: 2 },
    { centre: 'task:d', depth: 1, nodes: ['task:c', 'task:d'], edges: 1 },
    { centre: 'task:d', depth: 2, nodes: ['note:b', 'task:c', 'task:d'], edges: 2 },
    { centre: 'note:e', depth: 1, nodes: ['note:e'], edges: 0 },
    { centre: 'note:gone', depth: 1, nodes: [], edges: 0 },
  ])('around $centre at depth $depth', ({ centre, depth, nodes, edges }) => {
    const local = localRelations(graph, centre, depth);
    expect(local.nodes.map((n) => n.id)).toEqual(nodes);
    expect(local.edges).toHaveLength(edges);
  });
});

describe('relationAddress', () => {
  it.each([
    [{ id: 'note:a b', kind: 'note', label: '' }, '/notes?note=a%20b'],
    [{ id: 'note:cv', kind: 'canvas', label: '' }, '/notes?note=cv'],
    [{ id: 'daily:2026-03-04', kind: 'daily', label: '' }, '/notes?page=2026-03-04'],
    [{ id: 'task:t', kind: 'task', label: '' }, '/projects'],
  ] as const)('%o opens %s', (node, address) => {
    expect(relationAddress(node)).toBe(address);
  });
});
