import { describe, expect, it } from 'vitest';
import { documentFromMarkdown } from '../notes/blocks';
import { documentOf, type WorkspaceDocument } from '../workspace/document';
import { defaultWorkspaceState } from '../workspace/state';
import {
  blocksOfLines,
  dailyPageBlocks,
  linesOfBlocks,
  noteFromPageBlocks,
  notePageBlocks,
  orderedBlocks,
} from './blockPages';
import { MAX_RECORD_BYTES, entityKey, type EntityRecord } from './entities';
import { documentWithDesired } from './materialize';
import { INVALID_BLOCKS_MESSAGE, projectWorkspace } from './projection';
import type { QueueRow } from './queueState';

type Json = Record<string, unknown>;

// A page with one block of every kind the grammar knows, links inside
// blocks, a task line, a code block with a language and a table.
const MARKDOWN = [
  '# Plan',
  '## Week',
  '### Monday',
  'Read [[Budget]] before the call',
  '  indented paragraph',
  '- bullet',
  '  * nested bullet',
  '- [ ] open todo',
  '- [/] doing todo',
  '- [x] done todo',
  '[ ] bare box',
  '> quoted',
  '```ts',
  'const a = 1;',
  '',
  'const b = 2;',
  '```',
  '| a | b |',
  '| - | - |',
  '| 1 | 2 |',
  '',
  '[[TODO Ship it]]',
].join('\n');
const LINK_AT = MARKDOWN.indexOf('[[Budget]]');
const LINKS = [{ start: LINK_AT, end: LINK_AT + 10, targetId: 'note:budget' }];

function richNote(): Json {
  const document = documentFromMarkdown(MARKDOWN, LINKS);
  document.blocks[document.blocks.length - 1].taskId = 'task-1';
  document.blocks[3].bodyCrdt = { version: 1, scope: '["note:n1","x"]', seed: 'c2VlZA==', update: 'AA==' };
  return { id: 'n1', title: 'Plan', createdAt: '2026-12-01T08:00:00.000Z', body: MARKDOWN, links: LINKS, document };
}

const withoutPositions = (blocks: unknown[]) =>
  (blocks as Json[]).map((block) =>
    Object.fromEntries(Object.entries(block).filter(([key]) => key !== 'cloudPosition')),
  );

const doc = (fields: Record<string, unknown>): WorkspaceDocument => ({
  ...documentOf(defaultWorkspaceState()),
  ...fields,
});
const keyOf = (record: EntityRecord) => entityKey(record.entityType, record.entityId);

/** The rows of a queue that wants exactly these records (and nothing of `before`'s that they lack). */
function rowsFor(records: EntityRecord[], before: EntityRecord[] = []): QueueRow[] {
  const wanted = new Map(records.map((record) => [keyOf(record), record]));
  const keys = new Set([...before.map(keyOf), ...wanted.keys()]);
  return [...keys].map((key) => ({ key, entry: wanted.has(key) ? { desired: wanted.get(key) } : null }));
}

describe('a note stored as blocks', () => {
  it('the link offsets of the fixture point at the link', () => {
    expect(MARKDOWN.slice(LINKS[0].start, LINKS[0].end)).toBe('[[Budget]]');
  });

  it('comes back with the same text, links and blocks, and projects the same records again', () => {
    const note = richNote();
    const stored = notePageBlocks(note)!;
    expect(stored.page).toEqual({ id: 'n1', title: 'Plan', createdAt: '2026-12-01T08:00:00.000Z', blockFormat: 2 });
    const types = stored.blocks.map((block) => block.type);
    for (const type of ['p', 'h1', 'h2', 'h3', 'ul', 'todo', 'quote', 'code', 'markdown'])
      expect(types).toContain(type);

    // The blocks travel in any order; their positions put them back.
    const back = noteFromPageBlocks(undefined, stored.page, [...stored.blocks].reverse());
    expect(back.body).toBe(MARKDOWN);
    expect(back.links).toEqual(LINKS);
    expect(withoutPositions((back.document as Json).blocks as unknown[])).toEqual(
      (note.document as Json).blocks as unknown[],
    );
    expect(notePageBlocks(back)).toEqual(stored);
  });

  it('a note with text and no document is parsed into blocks that give the same text back', () => {
    const stored = notePageBlocks({ id: 'n2', title: 'T', body: MARKDOWN, links: LINKS })!;
    const back = noteFromPageBlocks(undefined, stored.page, stored.blocks);
    expect(back.body).toBe(MARKDOWN);
    expect(back.links).toEqual(LINKS);
  });

  it('keeps a local note its device-only members and writes links only where the note had them', () => {
    const stored = notePageBlocks({ id: 'n3', title: 'T', body: 'plain' })!;
    expect(noteFromPageBlocks(undefined, stored.page, stored.blocks)).not.toHaveProperty('links');
    const local = { id: 'n3', title: 'old', body: 'old', links: [], draft: 'typing' };
    expect(noteFromPageBlocks(local, stored.page, stored.blocks)).toMatchObject({
      title: 'T',
      body: 'plain',
      links: [],
      draft: 'typing',
    });
  });

  const refusals: [string, Json][] = [
    ['a document whose text is not the note text', { ...richNote(), id: 'n', body: 'something else' }],
    [
      'a link that spans two blocks, which no block can hold',
      { id: 'n', title: 'T', body: 'one\ntwo', links: [{ start: 1, end: 6, targetId: 'note:x' }] },
    ],
    [
      'two blocks with one id',
      {
        id: 'n',
        title: 'T',
        document: {
          schemaVersion: 1,
          blocks: [
            { id: 'b', type: 'p', text: 'a', prefix: '', indent: 0 },
            { id: 'b', type: 'p', text: 'b', prefix: '', indent: 0 },
          ],
        },
      },
    ],
    [
      'a block of an unknown type',
      { id: 'n', title: 'T', document: { schemaVersion: 1, blocks: [{ id: 'b', type: 'x', text: '', prefix: '' }] } },
    ],
    ['a body that is not text', { id: 'n', title: 'T', body: 5 }],
    ['neither text nor document', { id: 'n', title: 'T' }],
  ];

  it.each(refusals)('is refused for %s, and neither the page nor any block is projected', (_name, note) => {
    expect(notePageBlocks(note)).toBeNull();
    const projection = projectWorkspace(doc({ notes: [note, { id: 'ok', title: 'fine', body: 'a' }] }), 2);
    expect(projection.invalid).toEqual([
      {
        key: '["note","n"]',
        entityType: 'note',
        entityId: 'n',
        reason: 'invalid_blocks',
        message: INVALID_BLOCKS_MESSAGE,
      },
    ]);
    expect(
      projection.records.map((record) => record.entityId).filter((id) => id.includes('"n"') || id === 'n'),
    ).toEqual([]);
    expect(projection.records.some((record) => record.entityId === 'ok')).toBe(true);
    // Held, so the queue keeps the page's last good records instead of reading them as deleted.
    expect(projection.held).toEqual(['["note","n"]']);
  });

  it('a page one of whose blocks is too large is refused whole', () => {
    const big = 'x'.repeat(MAX_RECORD_BYTES);
    const projection = projectWorkspace(doc({ notes: [{ id: 'n', title: 'T', body: `small\n${big}` }] }), 2);
    expect(projection.records).toEqual([]);
    expect(projection.invalid.map((item) => [item.key, item.reason])).toEqual([['["note","n"]', 'invalid_blocks']]);
  });
});

// Daily lines as the day view writes them: every line form there is.
const LINES: Json[] = [
  { id: 'l1', text: '# Morning', indent: 0 },
  { id: 'l2', text: 'call [[Ann]]', indent: 0, links: [{ start: 5, end: 12, targetId: 'note:ann' }] },
  { id: 'l3', text: '- item', indent: 1 },
  { id: 'l4', text: 'open', indent: 0, todo: false, doing: false, todoPrefix: '- [ ] ' },
  { id: 'l5', text: 'busy', indent: 2, todo: false, doing: true, todoPrefix: '- [/] ' },
  { id: 'l6', text: '[[DONE Ship]]', indent: 0, todo: true, doing: false, todoPrefix: '[x] ', taskId: 't9' },
  { id: 'l7', text: '> quote', indent: 0 },
  { id: 'l8', text: '', indent: 0 },
];

describe('a daily note stored as blocks', () => {
  it('gives back its lines exactly, whatever order its blocks arrive in', () => {
    const stored = dailyPageBlocks({ date: '2026-12-18', lines: LINES, page: { title: 'Fri', createdAt: 'c' } })!;
    expect(stored.page).toEqual({ date: '2026-12-18', blockFormat: 2, title: 'Fri', createdAt: 'c' });
    const back = linesOfBlocks([...stored.blocks].reverse());
    // The indented todo's marker takes its indent's blanks, as the day view writes it; nothing else moves.
    expect(back.map((line) => ({ ...line, cloudPosition: undefined }))).toEqual(
      LINES.map((line) => ({
        ...line,
        cloudPosition: undefined,
        ...(line.id === 'l5' ? { todoPrefix: '    - [/] ' } : {}),
      })),
    );
    expect(dailyPageBlocks({ date: '2026-12-18', lines: back, page: { title: 'Fri', createdAt: 'c' } })).toEqual(
      stored,
    );
  });

  it('takes the blocks the day view shows: a repeated id gets "-2", a line that reads as a todo is one', () => {
    const lines = [LINES[0], { ...LINES[1], id: 'l1' }, { id: 'x', text: '[ ] box', indent: 0 }];
    const stored = dailyPageBlocks({ date: '2026-12-18', lines, page: {} })!;
    expect(stored.blocks.map((block) => [block.id, block.type])).toEqual([
      ['l1', 'h1'],
      ['l1-2', 'p'],
      ['x', 'todo'],
    ]);
    // Written back as lines, the day gives the same blocks again.
    const back = linesOfBlocks(stored.blocks);
    expect(dailyPageBlocks({ date: '2026-12-18', lines: back, page: {} })).toEqual(stored);
  });

  it.each([
    ['a member the line form does not carry', [{ ...LINES[0], colour: 'red' }]],
    ['a line without an id', [{ text: 'a', indent: 0 }]],
    ['a line whose text is not text', [{ id: 'a', text: 5, indent: 0 }]],
  ])('is refused for %s', (_name, lines) => {
    expect(blocksOfLines(lines)).toBeNull();
    const projection = projectWorkspace(doc({ dailyNotes: { '2026-12-18': lines } }), 2);
    expect(projection.records).toEqual([]);
    expect(projection.invalid.map((item) => item.reason)).toEqual(['invalid_blocks']);
  });
});

describe('the way back from page and block records', () => {
  const workspaceElsewhere = doc({
    notes: [richNote(), { id: 'n2', title: 'Second', body: 'just text' }],
    dailyNotes: { '2026-12-18': LINES },
    dailyDocuments: { '2026-12-18': { title: 'Fri', createdAt: 'c', updatedAt: 'u' } },
  });

  it('an empty workspace that takes another device’s pages projects the same records', () => {
    const wanted = projectWorkspace(workspaceElsewhere, 2).records;
    expect(wanted.length).toBeGreaterThan(20);
    const taken = documentWithDesired(doc({}), rowsFor(wanted), 2);
    expect(projectWorkspace(taken, 2).records).toEqual(wanted);
    expect((taken.notes[0] as Json).body).toBe(MARKDOWN);
    expect(taken.dailyNotes['2026-12-18']).toHaveLength(LINES.length);
  });

  it('a block edited, one inserted between two others and one deleted elsewhere change only those lines', () => {
    const start = projectWorkspace(workspaceElsewhere, 2).records;
    const blocks = start.filter((record) => record.entityType === 'note_block' && record.entityId.startsWith('["n1"'));
    const [first, second, third] = orderedBlocks(blocks.map((record) => record.data.block as Json));
    const edited = start.map((record) =>
      record.entityId === JSON.stringify(['n1', first.id])
        ? { ...record, data: { noteId: 'n1', block: { ...first, text: 'Plan, revised' } } }
        : record,
    );
    const inserted: EntityRecord = {
      entityType: 'note_block',
      entityId: JSON.stringify(['n1', 'new']),
      data: {
        noteId: 'n1',
        block: { id: 'new', type: 'p', text: 'inserted', prefix: '', indent: 0, cloudPosition: 'L00000000000000011V' },
      },
    };
    const next = [...edited.filter((record) => record.entityId !== JSON.stringify(['n1', third.id])), inserted];
    const taken = documentWithDesired(workspaceElsewhere, rowsFor(next, start), 2);
    const body = String((taken.notes[0] as Json).body).split('\n');
    expect(body.slice(0, 3)).toEqual(['# Plan, revised', '## Week', 'inserted']);
    expect(body).not.toContain(String(second.prefix) + String(third.text));
    expect(projectWorkspace(taken, 2).records).toEqual(projectWorkspace(taken, 2).records);
    expect(projectWorkspace(taken, 2).records.map(keyOf).sort()).toEqual(next.map(keyOf).sort());
  });

  it('a page converted elsewhere into other blocks replaces this device’s blocks instead of joining them', () => {
    // The backend made one block of the whole text; this device would have parsed two.
    const local = doc({ notes: [{ id: 'n', title: 'T', body: '# a\nb' }] });
    const page: EntityRecord = { entityType: 'note', entityId: 'n', data: { id: 'n', title: 'T', blockFormat: 2 } };
    const whole: EntityRecord = {
      entityType: 'note_block',
      entityId: '["n","body"]',
      data: {
        noteId: 'n',
        block: { id: 'body', type: 'markdown', text: '# a\nb', prefix: '', indent: 0, cloudPosition: 0 },
      },
    };
    const desired = Object.fromEntries([page, whole].map((record) => [keyOf(record), record]));
    const taken = documentWithDesired(local, rowsFor([page, whole]), 2, desired);
    expect((taken.notes[0] as Json).body).toBe('# a\nb');
    expect(projectWorkspace(taken, 2).records).toEqual([page, whole]);
  });

  it('a deleted page removes the note and its day; a queue not in block format takes no pages stored as blocks', () => {
    const start = projectWorkspace(workspaceElsewhere, 2).records;
    const gone = start.filter((record) => !record.entityId.includes('n2') && !record.entityId.includes('2026-12-18'));
    const taken = documentWithDesired(workspaceElsewhere, rowsFor(gone, start), 2);
    expect(taken.notes.map((note) => (note as Json).id)).toEqual(['n1']);
    expect(taken.dailyNotes).toEqual({});

    // A queue not yet in block format cannot hold such pages: another device's are not taken.
    const elsewhere = projectWorkspace(doc({ notes: [{ id: 'n9', title: 'New', body: 'text' }] }), 2).records;
    expect(documentWithDesired(workspaceElsewhere, rowsFor(elsewhere), null)).toBe(workspaceElsewhere);
  });
});
