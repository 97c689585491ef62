import { describe, expect, it } from 'vitest';
import type { LinkEntity, NotePage } from './links';
import { insertWikiLink, tagQuery, tagSuggestions, tagText, wikiQuery, wikiSuggestions } from './linkSuggestions';

const note = (id: string, title: string, body = ''): NotePage => ({ id, title, body });
const notes = [note('a', 'Plan', 'first'), note('b', 'Plan', ''), note('c', 'Café notes'), note('me', 'Plant')];
const entities: LinkEntity[] = [
  { id: 'project:p', title: 'Planning', kind: '项目' },
  { id: 'block:x', title: 'Plan review', kind: '日程' },
];

describe('wiki link suggestions', () => {
  it.each([
    ['see [[Pla', 9, 'Pla'],
    ['see [[Pla]] x', 13, undefined],
    ['a [[b\nc', 7, undefined],
    ['no link', 7, undefined],
  ])('%j at %d asks %j', (text, caret, query) => {
    expect(wikiQuery(text, caret)).toBe(query);
  });

  it('offers notes, then entities, telling apart notes of one title, and a new page', () => {
    const found = wikiSuggestions('pla', notes, entities, { editedNoteId: 'me', lang: 'en' });
    expect(found.map((s) => [s.target, s.sub])).toEqual([
      ['a', 'first · Same title 1/2'],
      ['b', 'Empty page · Same title 2/2'],
      ['project:p', undefined],
      ['block:x', undefined],
      ['title:pla', 'New Note'],
    ]);
    expect(wikiSuggestions('plan', notes, entities).at(-1)?.kind).not.toBe('新建');
  });

  it('writes the chosen link over what was typed', () => {
    expect(insertWikiLink('see [[Pl]] now', 8, 'Plan')).toEqual({ text: 'see [[Plan]] now', caret: 12 });
    expect(insertWikiLink('see [[Pl', 8, 'Plan')).toEqual({ text: 'see [[Plan]]', caret: 12 });
    expect(insertWikiLink('plain', 5, 'Plan')).toEqual({ text: 'plain[[Plan]]', caret: 13 });
  });
});

describe('tag suggestions', () => {
  it('finds the query inside a tag, not in a word or a wiki tag', () => {
    expect(tagQuery('x #pro', 6)).toBe('pro');
    expect(tagQuery('a#b', 3)).toBeUndefined();
    expect(tagQuery('#[[x', 4)).toBeUndefined();
  });

  it('matches every word without accents, exact first, then by start', () => {
    const { suggestions, create } = tagSuggestions('cafe', notes, entities, new Map([['title:cafe bar', 2]]));
    expect(suggestions.map((s) => s.title)).toEqual(['Café notes', 'cafe bar']);
    expect(create).toMatchObject({ title: 'cafe', kind: '新建' });
    const plan = tagSuggestions('Plan', notes, entities, new Map());
    expect(plan.suggestions.map((s) => s.target)).toEqual(['a', 'b', 'me', 'project:p']);
    expect(plan.create).toBeUndefined();
    expect(tagSuggestions('  ', notes, entities, new Map()).suggestions).toEqual([]);
  });

  it('writes a tag plainly or bracketed', () => {
    expect(tagText('项目-A')).toBe('#项目-A');
    expect(tagText('Q3 plan')).toBe('#[[Q3 plan]]');
  });
});
