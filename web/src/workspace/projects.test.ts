import { describe, expect, it } from 'vitest';
import { projectRowDrop } from '../tasks/views/projectDrag';
import type { Project } from './records';
import { defaultWorkspaceState } from './state';
import { createWorkspaceStore } from './store';
import { duplicateProject, removeProject, reorderProject, type ProjectDrop } from './projects';

function project(id: string, parentId?: string): Project {
  return { id, name: id, color: '#000', weeklyGoalHours: 0, ...(parentId ? { parentId } : {}) };
}

// a
//   a1
//     a11
// b
//   b1
// c
const tree = () => [
  project('a'),
  project('a1', 'a'),
  project('a11', 'a1'),
  project('b'),
  project('b1', 'b'),
  project('c'),
];

function storeWith(projects: Project[]) {
  return createWorkspaceStore({ ...defaultWorkspaceState(), projects });
}

const layout = (store: ReturnType<typeof storeWith>) =>
  store.getState().projects.map((p) => (p.parentId ? `${p.id}<${p.parentId}` : p.id));

describe('reordering projects', () => {
  const cases: Array<[string, string, string | null, ProjectDrop, string[]]> = [
    ['before a sibling', 'c', 'a', 'before', ['c', 'a', 'a1<a', 'a11<a1', 'b', 'b1<b']],
    [
      'after a root with children lands right after the target row',
      'c',
      'a',
      'after',
      ['a', 'c', 'a1<a', 'a11<a1', 'b', 'b1<b'],
    ],
    ['inside goes last among the target children', 'c', 'b', 'inside', ['a', 'a1<a', 'a11<a1', 'b', 'b1<b', 'c<b']],
    [
      'inside a project with grandchildren goes after the whole subtree',
      'c',
      'a',
      'inside',
      ['a', 'a1<a', 'a11<a1', 'c<a', 'b', 'b1<b'],
    ],
    ['before a child takes the child parent', 'c', 'b1', 'before', ['a', 'a1<a', 'a11<a1', 'b', 'c<b', 'b1<b']],
    ['root makes a nested project the last root', 'a11', null, 'root', ['a', 'a1<a', 'b', 'b1<b', 'c', 'a11']],
    ['a child moved out keeps its own children', 'a1', 'c', 'after', ['a', 'a11<a1', 'b', 'b1<b', 'c', 'a1']],
    ['onto its own descendant is refused', 'a', 'a11', 'inside', ['a', 'a1<a', 'a11<a1', 'b', 'b1<b', 'c']],
    ['onto itself is refused', 'b', 'b', 'before', ['a', 'a1<a', 'a11<a1', 'b', 'b1<b', 'c']],
    ['a missing target is refused', 'b', 'zz', 'after', ['a', 'a1<a', 'a11<a1', 'b', 'b1<b', 'c']],
  ];
  it.each(cases)('%s', (_name, id, target, where, expected) => {
    const store = storeWith(tree());
    reorderProject(store, id, target, where);
    expect(layout(store)).toEqual(expected);
  });
});

describe('dropping a project on a row', () => {
  const row = { top: 100, height: 40 };
  // Bands: max(8, 0.28 * 40 = 11.2) pixels at the top and the bottom.
  const cases: Array<[string, string, number, string | null]> = [
    ['top band', 'b', 105, 'before'],
    ['just inside the top band', 'b', 111, 'before'],
    ['middle', 'b', 120, 'inside'],
    ['bottom band', 'b', 135, 'after'],
    ['the dragged project itself', 'a', 120, null],
    ['a descendant of the dragged project', 'a11', 120, null],
    ['the inbox row', '', 120, null],
  ];
  it.each(cases)('%s', (_name, target, y, expected) => {
    const drop = projectRowDrop(tree(), 'a', target, row, y);
    expect(drop?.where ?? null).toBe(expected);
  });

  it('a short row keeps bands of at least 8 pixels', () => {
    const short = { top: 0, height: 20 };
    expect(projectRowDrop(tree(), 'c', 'b', short, 7)?.where).toBe('before');
    expect(projectRowDrop(tree(), 'c', 'b', short, 10)?.where).toBe('inside');
    expect(projectRowDrop(tree(), 'c', 'b', short, 13)?.where).toBe('after');
  });
});

describe('copying and removing projects', () => {
  it('a copy keeps the fields, gets a new id and sits right after the original', () => {
    const store = storeWith(tree());
    const id = duplicateProject(store, 'a1')!;
    const ids = store.getState().projects.map((p) => p.id);
    expect(ids.indexOf(id)).toBe(ids.indexOf('a1') + 1);
    expect(store.getState().projects.find((p) => p.id === id)).toMatchObject({ name: 'a1', parentId: 'a' });
    expect(id).not.toBe('a1');
  });

  it('removing a project lifts its children to its parent and sends its tasks to the inbox', () => {
    const store = createWorkspaceStore({
      ...defaultWorkspaceState(),
      projects: tree(),
      selectedProjectId: 'a1',
      tasks: [{ id: 't', title: 't', hours: 1, projectId: 'a1', status: 'unscheduled' }],
      blocks: [
        {
          id: 'k',
          title: 't',
          date: '2026-01-01',
          startMin: 0,
          endMin: 60,
          category: 'work',
          projectId: 'a1',
          status: 'confirmed',
        },
      ],
    });
    removeProject(store, 'a1');
    const state = store.getState();
    expect(layout(store)).toEqual(['a', 'a11<a', 'b', 'b1<b', 'c']);
    expect(state.tasks[0].projectId).toBe('');
    expect(state.blocks[0].projectId).toBeUndefined();
    expect(state.selectedProjectId).toBe('');
  });
});
