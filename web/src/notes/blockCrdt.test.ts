import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { base64ToBytes } from '../shell/base64';
import { documentFromMarkdown, type NoteBlock } from './blocks';
import {
  advanceBlock,
  commonEnds,
  crdtScope,
  MAX_CRDT_CHARS,
  mergeBlocks,
  newSessionWriter,
  readRecord,
  textSeed,
} from './blockCrdt';

const PAGE = 'note:n1';
const block = (text: string, fields: Partial<NoteBlock> = {}): NoteBlock => ({
  id: 'b1',
  type: 'p',
  text,
  prefix: '',
  indent: 0,
  ...fields,
});
const docText = (b: NoteBlock) => readRecord(b.bodyCrdt, crdtScope(PAGE, b.id), b.text)?.getText('body').toJSON();

describe('advancing a record', () => {
  it('makes a record for a block without one, seeded from the old text', () => {
    const next = advanceBlock(block('ab'), block('axb'), PAGE, newSessionWriter());
    expect(next.bodyCrdt).toMatchObject({ version: 1, scope: '["note:n1","b1"]', seed: textSeed('ab') });
    expect(docText(next)).toBe('axb');
    // the digest as sha256sum gives it for "ab"
    expect(textSeed('ab')).toBe('+44g/C5MPySMYMOb1lLzwTRymLuXe4tNWQO4UFViBgM=');
  });

  it('keeps the old record for unchanged text and an unusable one as it is', () => {
    const writer = newSessionWriter();
    const made = advanceBlock(block('a'), block('ab'), PAGE, writer);
    expect(advanceBlock(made, block('ab'), PAGE, writer).bodyCrdt).toBe(made.bodyCrdt);
    const tooLong = { ...made.bodyCrdt!, update: 'A'.repeat(MAX_CRDT_CHARS + 4) };
    const kept = advanceBlock(block('ab', { bodyCrdt: tooLong }), block('abc'), PAGE, writer);
    expect(kept.bodyCrdt).toBe(tooLong);
    const otherScope = advanceBlock(made, block('abc'), 'note:other', writer);
    expect(otherScope.bodyCrdt).toBe(made.bodyCrdt);
  });

  it.each([
    ['not base64', (r: NoteBlock['bodyCrdt']) => ({ ...r!, update: '@@@@' })],
    ['another version', (r: NoteBlock['bodyCrdt']) => ({ ...r!, version: 2 })],
    ['bytes that are no update', (r: NoteBlock['bodyCrdt']) => ({ ...r!, update: 'AAEC' })],
  ])('ignores a record with %s', (_, spoil) => {
    const made = advanceBlock(block('a'), block('ab'), PAGE, newSessionWriter());
    expect(readRecord(spoil(made.bodyCrdt), crdtScope(PAGE, 'b1'), 'ab')).toBeUndefined();
    expect(readRecord(made.bodyCrdt, crdtScope(PAGE, 'b1'), 'other text')).toBeUndefined();
  });

  it('never cuts a surrogate pair', () => {
    expect(commonEnds('a😀b', 'a😃b')).toEqual({ prefix: 1, suffix: 1 });
    const next = advanceBlock(block('x😀'), block('x😃'), PAGE, newSessionWriter());
    expect(docText(next)).toBe('x😃');
  });

  it('takes a new client id when the record is behind what this session wrote', () => {
    const writer = newSessionWriter();
    const first = advanceBlock(block('a'), block('ab'), PAGE, writer);
    advanceBlock(first, block('abc'), PAGE, writer);
    const id = writer.id;
    const again = advanceBlock(first, block('abX'), PAGE, writer);
    expect(writer.id).not.toBe(id);
    expect(docText(again)).toBe('abX');
  });
});

describe('merging', () => {
  it('combines concurrent edits of two devices', () => {
    const base = advanceBlock(block(''), block('hello world'), PAGE, newSessionWriter());
    const left = advanceBlock(base, block('hello brave world'), PAGE, newSessionWriter());
    const right = advanceBlock(base, block('hello world!'), PAGE, newSessionWriter());
    const merged = mergeBlocks(left, right, PAGE)!;
    expect(merged.text).toBe('hello brave world!');
    expect(docText(merged)).toBe('hello brave world!');
    expect(mergeBlocks(right, left, PAGE)!.text).toBe('hello brave world!');
  });

  it('changes nothing when a record merges with itself and refuses other seeds or ids', () => {
    const a = advanceBlock(block('ab'), block('abc'), PAGE, newSessionWriter());
    expect(mergeBlocks(a, a, PAGE)!.text).toBe('abc');
    const other = advanceBlock(block('zz'), block('abc'), PAGE, newSessionWriter());
    expect(mergeBlocks(a, other, PAGE)).toBeUndefined();
    expect(mergeBlocks(a, { ...a, id: 'b2' }, PAGE)).toBeUndefined();
    expect(mergeBlocks(a, block('abc'), PAGE)).toBeUndefined();
  });

  it('starts every record of one text from the same client-0 state, so fresh records of equal text merge', () => {
    const one = advanceBlock(block('same'), block('same 1'), PAGE, newSessionWriter());
    const two = advanceBlock(block('same'), block('0 same'), PAGE, newSessionWriter());
    expect(mergeBlocks(one, two, PAGE)!.text).toBe('0 same 1');
  });

  it('works on blocks parsed from a page', () => {
    const [parsed] = documentFromMarkdown('- item').blocks;
    const edited = advanceBlock(parsed, { ...parsed, text: 'item two' }, PAGE, newSessionWriter());
    const doc = new Y.Doc();
    Y.applyUpdate(doc, base64ToBytes(edited.bodyCrdt!.update));
    expect(doc.getText('body').toJSON()).toBe('item two');
  });
});
