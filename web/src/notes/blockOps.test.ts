import { describe, expect, it } from 'vitest';
import { documentFromMarkdown, documentMarkdown, type NoteBlock } from './blocks';
import {
  applyShortcut,
  blockAsTaskLink,
  cycleTodo,
  deleteRange,
  enterAt,
  indentBlock,
  moveSubtree,
  newBlock,
  outdentBlock,
  retype,
} from './blockOps';

const page = (text: string) => documentFromMarkdown(text).blocks;
const md = (blocks: NoteBlock[]) => documentMarkdown(blocks).body;

describe('block types', () => {
  it.each([
    ['h1', 0, '# ', undefined],
    ['ul', 4, '    - ', undefined],
    ['todo', 2, '  - [ ] ', undefined],
    ['code', 0, '```\n', '\n```'],
    ['quote', 3, '> ', undefined],
    ['p', 2, '  ', undefined],
  ] as const)('a new %s at %i', (type, indent, prefix, suffix) => {
    const block = newBlock('n', type, indent);
    expect(block.prefix).toBe(prefix);
    expect(block.suffix).toBe(suffix);
  });

  it('cycles a todo through its marks and back to a paragraph in four steps', () => {
    let block = page('word')[0];
    const seen: string[] = [];
    for (let i = 0; i < 4; i += 1) {
      block = cycleTodo(block);
      seen.push(md([block]));
    }
    expect(seen).toEqual(['- [ ] word', '- [/] word', '- [x] word', 'word']);
    expect(block.type).toBe('p');
  });

  it('keeps an existing todo box form when retyped', () => {
    const block = page('  [] word')[0];
    expect(md([retype(block, 'todo', true)])).toBe('  [x] word');
  });
});

describe('shortcuts', () => {
  it.each([
    ['### x', 'h3', '### x', 0],
    ['# x', 'h1', '# x', 0],
    ['[] x', 'todo', '- [ ] x', 0],
    ['[ ]', 'todo', '- [ ] ', 0],
    ['- x', 'ul', '- x', 0],
    ['> x', 'quote', '> x', 0],
  ])('%j', (text, type, markdown, caret) => {
    const block = { ...newBlock('b', 'p'), text };
    const out = applyShortcut(block, text.length - 1)!;
    expect(out.block.type).toBe(type);
    expect(md([out.block])).toBe(markdown);
    expect(out.caret).toBeGreaterThanOrEqual(caret);
  });

  it('moves links and caret back by the marker and keeps a list item prefix before the box', () => {
    const block = { ...page('- item')[0], text: '[ ] see [[A]]', links: [{ start: 8, end: 13, targetId: 'note:a' }] };
    const out = applyShortcut(block, 13)!;
    expect(md([out.block])).toBe('- [ ] see [[A]]');
    expect(out.block.links).toEqual([{ start: 4, end: 9, targetId: 'note:a' }]);
    expect(out.caret).toBe(9);
    expect(applyShortcut(page('- item')[0], 0)).toBeUndefined();
    expect(applyShortcut({ ...page('- x')[0], text: '# no' }, 0)).toBeUndefined();
  });
});

describe('enter, indent, move, delete', () => {
  it('cuts a todo in two with the links and turns an empty item into a paragraph', () => {
    const [todo] = page('  - [x] ab [[C]]');
    const withLink = { ...todo, links: [{ start: 3, end: 8, targetId: 'n' }] };
    const split = enterAt([withLink], 0, 2, 'new');
    expect(md(split)).toBe('  - [x] ab\n  - [ ]  [[C]]');
    expect(split[1].links).toEqual([{ start: 1, end: 6, targetId: 'n' }]);
    expect(split[0].links).toBeUndefined();
    const empty = enterAt(page('- '), 0, 0, 'x');
    expect(empty).toHaveLength(1);
    expect(empty[0].type).toBe('p');
  });

  it('indents and outdents a whole subtree within the limits', () => {
    const blocks = page('a\n- b\n  - c\n- d');
    expect(md(indentBlock(blocks, 1))).toBe('a\n  - b\n    - c\n- d');
    expect(md(indentBlock(blocks, 2))).toBe(md(blocks));
    expect(md(outdentBlock(blocks, 1))).toBe(md(blocks));
    expect(md(outdentBlock(blocks, 2))).toBe('a\n- b\n- c\n- d');
  });

  it('moves a subtree after a target subtree, taking its indent, and never into itself', () => {
    const blocks = page('- a\n  - a1\n- b\n  - b1\nend');
    expect(md(moveSubtree(blocks, 0, 2, 'after'))).toBe('- b\n  - b1\n- a\n  - a1\nend');
    expect(md(moveSubtree(blocks, 2, 1, 'before'))).toBe('- a\n  - b\n    - b1\n  - a1\nend');
    expect(md(moveSubtree(blocks, 0, 1, 'after'))).toBe(md(blocks));
  });

  it('leaves one empty paragraph when everything is deleted', () => {
    expect(deleteRange(page('a\nb'), 0, 2, 'e')).toEqual([{ id: 'e', type: 'p', text: '', prefix: '', indent: 0 }]);
  });

  it('turns a block into a link to its task', () => {
    const block = blockAsTaskLink(page('- [ ] buy')[0], 'buy', 't9');
    expect(md([block])).toBe('- [ ] [[buy]]');
    expect(block.links).toEqual([{ start: 0, end: 7, targetId: 'task:t9' }]);
  });
});
