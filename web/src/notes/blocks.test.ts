import { describe, expect, it } from 'vitest';
import { assignIds, documentFromMarkdown, documentMarkdown, isNoteDocument, parseBlocks, summaryText } from './blocks';

describe('parsing lines', () => {
  it.each([
    ['- [/] write', { type: 'todo', prefix: '- [/] ', text: 'write', doing: true, checked: false, indent: 0 }],
    ['  * word', { type: 'ul', prefix: '  * ', text: 'word', indent: 2 }],
    ['    - [X] done', { type: 'todo', prefix: '    - [X] ', text: 'done', checked: true, indent: 4 }],
    ['[] bare', { type: 'todo', prefix: '[] ', text: 'bare', checked: false, doing: false }],
    ['[ ]', { type: 'todo', prefix: '[ ]', text: '' }],
    ['# Title', { type: 'h1', prefix: '# ', text: 'Title' }],
    ['### Three', { type: 'h3', prefix: '### ', text: 'Three' }],
    ['#### Four', { type: 'p', prefix: '', text: '#### Four' }],
    ['#NoBlank', { type: 'p', text: '#NoBlank' }],
    ['\u00B7 dot', { type: 'ul', prefix: '\u00B7 ', text: 'dot' }],
    ['\u2022 bullet', { type: 'ul', prefix: '\u2022 ', text: 'bullet' }],
    ['>quoted', { type: 'quote', prefix: '>', text: 'quoted' }],
    ['> quoted', { type: 'quote', prefix: '> ', text: 'quoted' }],
    ['   plain', { type: 'p', prefix: '   ', text: 'plain', indent: 3 }],
    ['-no blank', { type: 'p', text: '-no blank' }],
    ['[link](x) after', { type: 'p', text: '[link](x) after' }],
  ])('%j', (line, expected) => {
    expect(parseBlocks(line)[0]).toMatchObject(expected);
  });
});

describe('code and tables', () => {
  it('takes a fence with its language and closing line', () => {
    const [code, after] = parseBlocks('```ts \nlet a;\n\nb\n```\nnext');
    expect(code).toMatchObject({
      type: 'code',
      prefix: '```ts \n',
      text: 'let a;\n\nb',
      suffix: '\n```',
      language: 'ts',
    });
    expect(after).toMatchObject({ type: 'p', text: 'next' });
  });

  it('runs an unclosed fence to the end without a suffix', () => {
    const blocks = parseBlocks('~~~\n# not a heading\n```');
    expect(blocks).toHaveLength(1);
    expect(blocks[0]).toMatchObject({ type: 'code', text: '# not a heading\n```' });
    expect(blocks[0].suffix).toBeUndefined();
  });

  it('needs a closing fence at least as long, of the same character, with nothing after it', () => {
    const blocks = parseBlocks('````\n```\n~~~~\n```` x\n`````  ');
    expect(blocks).toHaveLength(1);
    expect(blocks[0].text).toBe('```\n~~~~\n```` x');
  });

  it('writes an empty fence back without an extra line', () => {
    const text = '```\n```';
    const blocks = parseBlocks(text);
    expect(blocks[0]).toMatchObject({ prefix: '```\n', text: '', suffix: '```' });
    expect(documentMarkdown(blocks).body).toBe(text);
  });

  it('keeps a table in one markdown block until a line without a bar', () => {
    const blocks = parseBlocks('a | b\n:--|--:\n1 | 2\n|3|4|\n\nafter');
    expect(blocks.map((b) => b.type)).toEqual(['markdown', 'p', 'p']);
    expect(blocks[0].text).toBe('a | b\n:--|--:\n1 | 2\n|3|4|');
    expect(parseBlocks('a | b\nnot a separator')[0].type).toBe('p');
  });
});

describe('Markdown form', () => {
  const sample = '# Plan\n\n- [ ] buy [[milk]]\n  - sub\n```js\nx\n```\n> quote\n|a|b|\n|-|-|\n|1|2|\ntail';

  it('round-trips every text exactly, carriage returns aside', () => {
    for (const text of [sample, '', '\n\n', '  ', '- [x] ', '```', 'a\r\nb']) {
      expect(documentMarkdown(parseBlocks(text)).body).toBe(text.replace(/\r\n?/g, '\n'));
    }
  });

  it('moves links into their block and back to absolute offsets', () => {
    const at = sample.indexOf('[[milk]]');
    const links = [{ start: at, end: at + 8, targetId: 'note:m' }];
    const blocks = parseBlocks(sample, links);
    const todo = blocks.find((b) => b.type === 'todo')!;
    expect(todo.links).toEqual([{ start: 4, end: 12, targetId: 'note:m' }]);
    expect(documentMarkdown(blocks).links).toEqual(links);
  });

  it('drops a link that crosses a block boundary or lies in a marker', () => {
    const blocks = parseBlocks('- a\n- b', [
      { start: 2, end: 6, targetId: 'x' },
      { start: 0, end: 1, targetId: 'y' },
    ]);
    expect(blocks.every((b) => b.links === undefined)).toBe(true);
  });
});

describe('stable ids', () => {
  it('gives the same ids to the same text and keeps them when a line is inserted at the top', () => {
    const text = 'one\n- two\n# three';
    const first = documentFromMarkdown(text);
    expect(documentFromMarkdown(text).blocks.map((b) => b.id)).toEqual(first.blocks.map((b) => b.id));
    const again = documentFromMarkdown(`new\n${text}`, [], first);
    expect(again.blocks.slice(1).map((b) => b.id)).toEqual(first.blocks.map((b) => b.id));
    expect(new Set(again.blocks.map((b) => b.id)).size).toBe(4);
  });

  it('takes an edited line the id of the block at the same place', () => {
    const first = documentFromMarkdown('a\nb\nc');
    const edited = documentFromMarkdown('a\nB!\nc', [], first);
    expect(edited.blocks.map((b) => b.id)).toEqual(first.blocks.map((b) => b.id));
  });

  it('numbers new ids of equal lines apart and forms them from the hash and place', () => {
    const doc = documentFromMarkdown('same\nsame\nsame');
    const ids = doc.blocks.map((b) => b.id);
    expect(new Set(ids).size).toBe(3);
    expect(ids[0]).toMatch(/^block-[0-9a-z]+-0$/);
    expect(isNoteDocument(doc)).toBe(true);
  });

  it('keeps a merge record only for unchanged text, and the order key by id', () => {
    const base = documentFromMarkdown('a\nb');
    const crdt = { version: 1, scope: '[]', seed: 's', update: 'u' };
    const stored = {
      schemaVersion: 1 as const,
      blocks: base.blocks.map((b) => ({ ...b, bodyCrdt: crdt, cloudPosition: `p-${b.text}` })),
    };
    const next = assignIds(parseBlocks('a\nbb'), stored.blocks);
    expect(next[0]).toMatchObject({ bodyCrdt: crdt, cloudPosition: 'p-a' });
    expect(next[1].bodyCrdt).toBeUndefined();
    expect(next[1].cloudPosition).toBe('p-b');
  });

  it('reuses a stored document whose form equals the text and links, else parses', () => {
    const stored = documentFromMarkdown('x');
    expect(documentFromMarkdown('x', [], stored)).toBe(stored);
    expect(documentFromMarkdown('x', [{ start: 0, end: 1, targetId: 't' }], stored)).not.toBe(stored);
  });

  it('refuses documents with repeated or empty ids or unknown types', () => {
    const ok = documentFromMarkdown('a\nb');
    expect(isNoteDocument({ ...ok, blocks: [ok.blocks[0], ok.blocks[0]] })).toBe(false);
    expect(isNoteDocument({ ...ok, blocks: [{ ...ok.blocks[0], id: '' }] })).toBe(false);
    expect(isNoteDocument({ ...ok, blocks: [{ ...ok.blocks[0], type: 'h4' }] })).toBe(false);
    expect(isNoteDocument({ ...ok, schemaVersion: 2 })).toBe(false);
  });
});

describe('summary', () => {
  it('joins the non-todo lines without markers', () => {
    expect(summaryText('# Title\n\n- [ ] skip\n[x] skip too\n- **bold** `code`\n> see [[Page]]\n1. first')).toBe(
      'Title · bold code · see Page · first',
    );
  });
});
