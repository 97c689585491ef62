import { describe, expect, it } from 'vitest';
import { advanceBlock, newSessionWriter } from '../notes/blockCrdt';
import type { NoteBlock } from '../notes/blocks';
import { CloudLocalConflict, mergeRecords, mergeValues } from './merge';

const list = (...ids: string[]) => ids.map((id) => ({ id }));

function conflictPath(run: () => unknown): string | null {
  try {
    run();
    return null;
  } catch (error) {
    if (error instanceof CloudLocalConflict) return error.path;
    throw error;
  }
}

describe('three-way merge', () => {
  it.each([
    ['local unchanged takes remote', { a: 1 }, { a: 1 }, { a: 2 }, { a: 2 }],
    ['remote unchanged keeps local', { a: 1 }, { a: 3 }, { a: 1 }, { a: 3 }],
    ['both changed different keys', { a: 1, b: 1 }, { a: 2, b: 1 }, { a: 1, b: 2 }, { a: 2, b: 2 }],
    ['same change on both sides', { a: 1 }, { a: 5 }, { a: 5 }, { a: 5 }],
    ['a key removed on one side', { a: 1, b: 1 }, { a: 1 }, { a: 1, b: 1, c: 1 }, { a: 1, c: 1 }],
  ])('%s', (_name, base, local, remote, merged) => {
    expect(mergeValues(base, local, remote)).toEqual(merged);
  });

  it('fails with the path where both sides changed one value, unless a side is given', () => {
    const run = () => mergeValues({ x: { y: 1 } }, { x: { y: 2 } }, { x: { y: 3 } });
    expect(run).toThrow('CLOUD_LOCAL_CONFLICT: workspace.x.y');
    expect(mergeValues({ x: { y: 1 } }, { x: { y: 2 } }, { x: { y: 3 } }, 'workspace', 'remote')).toEqual({
      x: { y: 3 },
    });
  });

  it("keeps the later of two daily documents' updatedAt, local on a tie", () => {
    const day = (updatedAt: string, extra = {}) => ({ dailyDocuments: { '2026-01-05': { updatedAt, ...extra } } });
    const merged = mergeValues(day('2026-01-01'), day('2026-01-02'), day('2026-01-01T12:00:00Z'));
    expect(merged).toEqual(day('2026-01-02'));
    const body = mergeValues(
      day('2026-01-01', { body: 'a' }),
      day('2026-01-01', { body: 'b' }),
      day('2026-01-01', { body: 'c' }),
    );
    expect(body).toEqual(day('2026-01-01', { body: 'b' }));
  });

  it('merges id lists: records by id, one side reordering, runs added on either side', () => {
    const base = list('a', 'b', 'c');
    const local = [...list('c', 'a', 'b'), { id: 'x' }];
    const remote = [{ id: 'a' }, { id: 'n1' }, { id: 'n2' }, { id: 'b' }, { id: 'c', t: 1 }];
    expect(mergeValues(base, local, remote)).toEqual([
      { id: 'c', t: 1 },
      { id: 'a' },
      { id: 'n1' },
      { id: 'n2' },
      { id: 'b' },
      { id: 'x' },
    ]);
  });

  it('drops an element deleted on one side and unchanged on the other', () => {
    expect(mergeValues(list('a', 'b', 'c'), list('a', 'c'), list('a', 'b', 'c', 'd'))).toEqual(list('a', 'c', 'd'));
  });

  it("fails on crossing reorders of one note's blocks, with that list's path", () => {
    const note = (...ids: string[]) => ({ notes: [{ id: 'n1', document: { blocks: list(...ids) } }] });
    const path = conflictPath(() => mergeValues(note('a', 'b', 'c'), note('b', 'a', 'c'), note('a', 'c', 'b')));
    expect(path).toBe('workspace.notes[n1].document.blocks.order');
    expect(mergeValues(note('a', 'b', 'c'), note('b', 'a', 'c'), note('a', 'c', 'b'), 'workspace', 'local')).toEqual(
      note('b', 'a', 'c'),
    );
  });

  it('fails when a run added on one side sits between neighbours the other side swapped', () => {
    const path = conflictPath(() => mergeValues(list('a', 'b', 'c'), list('a', 'x', 'b', 'c'), list('b', 'a', 'c')));
    expect(path).toBe('workspace.order');
  });

  it('refuses a merged block list whose parents no side had', () => {
    const blocks = (...items: [string, number][]) => ({
      document: { blocks: items.map(([id, indent]) => ({ id, indent })) },
    });
    const base = blocks(['a', 0], ['b', 0], ['c', 0]);
    const local = blocks(['a', 0], ['b', 1], ['c', 0]);
    const remote = blocks(['a', 0], ['c', 0], ['b', 0]);
    expect(conflictPath(() => mergeValues(base, local, remote))).toBe('workspace.document.blocks.order');
  });
});

describe('record merge after a revision conflict', () => {
  it('takes the later updatedAt of two pages that differ only there, the backend on a tie', () => {
    expect(mergeRecords('note', { t: 1, updatedAt: 5 }, { t: 1, updatedAt: 3 })).toEqual({ t: 1, updatedAt: 5 });
    expect(mergeRecords('thread', { updatedAt: '2026-01-01' }, { updatedAt: '2026-01-01T00:00:00Z' })).toEqual({
      updatedAt: '2026-01-01T00:00:00Z',
    });
    expect(mergeRecords('note', { t: 1, updatedAt: 5 }, { t: 2, updatedAt: 3 })).toBeNull();
    expect(mergeRecords('task', { updatedAt: 5 }, { updatedAt: 3 })).toBeNull();
  });
});

describe('block record merge', () => {
  const page = '["note","n"]';
  const base: NoteBlock = { id: 'b', type: 'p', text: 'hello world', prefix: '', indent: 0 };
  const seeded = advanceBlock(undefined, base, page, newSessionWriter());
  const local = advanceBlock(seeded, { ...seeded, text: 'hello brave world' }, page, newSessionWriter());
  const remote = advanceBlock(seeded, { ...seeded, text: 'hello world!' }, page, newSessionWriter());

  it('merges the text edits of two devices in one block', () => {
    const merged = mergeRecords('note_block', { noteId: 'n', block: local }, { noteId: 'n', block: remote });
    expect((merged?.block as NoteBlock).text).toBe('hello brave world!');
  });

  it('does not merge blocks that differ in more than their text, or that carry links', () => {
    const moved = { ...remote, indent: 1 };
    expect(mergeRecords('note_block', { noteId: 'n', block: local }, { noteId: 'n', block: moved })).toBeNull();
    const linked = { ...local, links: [{ start: 0, end: 5, target: 'x' }] };
    expect(mergeRecords('note_block', { noteId: 'n', block: linked }, { noteId: 'n', block: remote })).toBeNull();
  });
});
