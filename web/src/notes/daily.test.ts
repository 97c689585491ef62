import { describe, expect, it } from 'vitest';
import { documentFromMarkdown, documentMarkdown } from './blocks';
import { blockOfLine, dailyDocument, documentOfLines, lineOfBlock, linesOfDocument } from './daily';

describe('daily line form', () => {
  it('turns blocks into lines and back to the same Markdown', () => {
    const text = '# Day\n- [ ] buy [[milk]]\n  - [/] call\n    - item\n  plain\n> said';
    const at = text.indexOf('[[milk]]');
    const doc = documentFromMarkdown(text, [{ start: at, end: at + 8, targetId: 'note:m' }]);
    const lines = linesOfDocument(doc);
    expect(lines.map((l) => [l.text, l.indent, l.todo])).toEqual([
      ['# Day', 0, undefined],
      ['buy [[milk]]', 0, false],
      ['call', 1, false],
      ['- item', 2, undefined],
      ['plain', 1, undefined],
      ['> said', 0, undefined],
    ]);
    expect(lines[1]).toMatchObject({ todoPrefix: '- [ ] ', links: [{ start: 4, end: 12 }] });
    expect(lines[2].doing).toBe(true);
    const back = documentOfLines(lines, doc.blocks);
    expect(documentMarkdown(back.blocks)).toEqual(documentMarkdown(doc.blocks));
    expect(back.blocks.map((b) => b.id)).toEqual(doc.blocks.map((b) => b.id));
  });

  it('shifts links of a non-todo line with its marker', () => {
    const [block] = documentFromMarkdown('  - see [[x]]', [{ start: 8, end: 13, targetId: 'n' }]).blocks;
    const line = lineOfBlock(block);
    expect(line.text).toBe('- see [[x]]');
    expect(line.links).toEqual([{ start: 6, end: 11, targetId: 'n' }]);
    expect(blockOfLine(line).links).toEqual(block.links);
  });

  it('writes a box for a todo line without a prefix and renumbers repeated ids', () => {
    const doc = documentOfLines([
      { id: 'a', text: 'one', indent: 1, todo: true },
      { id: 'a', text: 'two', indent: 0 },
      { id: 'a', text: 'three', indent: 0, taskId: 't' },
    ]);
    expect(documentMarkdown(doc.blocks).body).toBe('  [x] one\ntwo\nthree');
    expect(doc.blocks.map((b) => b.id)).toEqual(['a', 'a-2', 'a-3']);
    expect(doc.blocks[2].taskId).toBe('t');
  });

  it('stores the day page with its defaults', () => {
    const page = dailyDocument('2026-12-17', documentFromMarkdown('x'));
    expect(page).toMatchObject({
      id: 'daily:2026-12-17',
      kind: 'daily',
      title: '2026-12-17',
      createdAt: '2026-12-17T00:00:00.000Z',
      body: 'x',
      links: [],
    });
    expect('updatedAt' in page).toBe(false);
  });
});
