import { describe, expect, it } from 'vitest';
import { documentDelta, listDelta, mapDelta } from './delta';
import { documentOf, STATE_KEYS } from './document';
import { defaultWorkspaceState } from './state';

const r = (id: string, extra: Record<string, unknown> = {}) => ({ id, ...extra });

describe('list delta', () => {
  const a = r('a');
  const b = r('b');
  const c = r('c');
  it.each([
    ['an appended record', [a, b], [a, b, c], { upsert: [c], delete: [] }],
    ['a removed record', [a, b, c], [a, c], { upsert: [], delete: ['b'] }],
    ['a record replaced in place', [a, b], [a, r('b', { t: 1 })], { upsert: [r('b', { t: 1 })], delete: [] }],
    ['records without an id', [a, r('')], [a, { title: 'x' }], { upsert: [], delete: [] }],
    ['two kept records swapped', [a, b], [b, a], null],
    ['a new record before a kept one', [a, b], [c, a, b], null],
    ['a repeated id in the new list', [a], [a, r('a', { t: 2 })], null],
    ['a repeated id in the base list', [a, a], [a], null],
    ['a list that is not a list', [a], { a }, null],
  ])('%s', (_, base, next, expected) => {
    expect(listDelta(base, next)).toEqual(expected);
  });
});

describe('map delta', () => {
  const t1 = r('t1');
  const t2 = r('t2');
  it.each([
    [
      'a new and a changed entry',
      { t1 },
      { t1: r('t1', { x: 1 }), t2 },
      { upsert: { t1: r('t1', { x: 1 }), t2 }, delete: [] },
    ],
    ['a removed entry', { t1, t2 }, { t1 }, { upsert: {}, delete: ['t2'] }],
    ['a kept record under another key', { t1 }, { other: t1 }, null],
    ['two entries with one id', {}, { x: t1, y: r('t1') }, null],
    ['a list where a map belongs', { t1 }, [t1], null],
  ])('%s', (_, base, next, expected) => {
    expect(mapDelta(base, next)).toEqual(expected);
  });
});

describe('document delta', () => {
  const base = documentOf({
    ...defaultWorkspaceState(),
    blocks: Array.from({ length: 30 }, (_, i) => r(`b${i}`)) as never,
  });

  it('holds only what changed, and every state key once one of them changed', () => {
    const plugins = { ...base.plugins, data: { p: { n: 1 } } };
    const next = { ...base, view: 'day', plugins };
    const patch = documentDelta(base, next)!;
    expect(Object.keys(patch).sort()).toEqual(['plugins', 'state']);
    expect(patch.plugins).toEqual(plugins);
    expect(Object.keys(patch.state!).sort()).toEqual([...STATE_KEYS].sort());
    expect(patch.state!.view).toBe('day');
    expect(documentDelta(base, { ...base })).toEqual({});
  });

  it('gives up on a patch when changes outnumber max(16, half the records)', () => {
    const changed = (n: number) => ({
      ...base,
      blocks: base.blocks.map((b, i) => (i < n ? { ...b, title: 'x' } : b)),
    });
    expect(documentDelta(base, changed(16))?.blocks?.upsert).toHaveLength(16);
    expect(documentDelta(base, changed(20))).toBeNull(); // 20 > max(16, 15)
  });
});
