import { describe, expect, it } from 'vitest';
import type { WorkspaceDocument } from '../workspace/document';
import { entityKey, type EntityRecord } from './entities';
import { documentWithDesired } from './materialize';
import { projectWorkspace } from './projection';
import type { QueueRow } from './queueState';

const doc = (fields: Record<string, unknown>) => fields as unknown as WorkspaceDocument;

/** The rows a pull would write to turn the queue's wishes from `from`'s records into `to`'s. */
function rowsBetween(from: EntityRecord[], to: EntityRecord[]): QueueRow[] {
  const wanted = new Map(to.map((item) => [entityKey(item.entityType, item.entityId), item]));
  const keys = new Set([...from.map((item) => entityKey(item.entityType, item.entityId)), ...wanted.keys()]);
  return [...keys].map((key) => ({ key, entry: wanted.has(key) ? { desired: wanted.get(key) } : null }));
}

const records = (document: WorkspaceDocument) => projectWorkspace(document, null).records;
const sorted = (items: EntityRecord[]) =>
  [...items].sort((a, b) => entityKey(a.entityType, a.entityId).localeCompare(entityKey(b.entityType, b.entityId)));

// Another device's workspace, holding one of every kind this document form stores.
const elsewhere = doc({
  projects: [{ id: 'p1', name: 'Work' }],
  tasks: [
    { id: 't1', title: 'First', projectId: 'p1' },
    { id: 't2', title: 'Second', projectId: 'p1' },
  ],
  blocks: [{ id: 'b1', title: 'Focus', date: '2026-12-18', taskId: 't1' }],
  notes: [{ id: 'n1', title: 'Plan', body: '# Plan' }],
  dailyNotes: { '2026-12-18': ['one', 'two'] },
  dailyDocuments: { '2026-12-18': { title: 'Friday', createdAt: 5 } },
  dailyNodes: { '2026-12-18': [{ id: 'd1', text: 'node' }] },
  threads: {
    th: {
      id: 'th',
      title: 'Chat',
      messages: [
        { id: 'm1', text: 'hi' },
        { id: 'm2', text: 'there' },
      ],
      memory: { summary: 'greeting', throughId: 'm2' },
    },
  },
  proposals: { pr: { id: 'pr', title: 'Move things', status: 'done' } },
  aiOperations: [{ id: 'op', status: 'done', threadId: 'th', messageId: 'm1' }],
  aiActivities: [{ id: 'ac', status: 'done' }],
});

describe('the queue written back into the document', () => {
  it('gives a document whose projection is what the queue wants, from empty and from a different workspace', () => {
    const wanted = records(elsewhere);
    const starts = [
      doc({}),
      doc({
        tasks: [{ id: 't9', title: 'gone elsewhere' }],
        threads: { th: { id: 'th', title: 'Old', messages: [{ id: 'm0', text: 'old' }] } },
        dailyNotes: { '2026-12-01': ['x'] },
      }),
    ];
    for (const start of starts) {
      const next = documentWithDesired(start, rowsBetween(records(start), wanted), null);
      expect(sorted(records(next))).toEqual(sorted(wanted));
      // Written once, it stays: a second pass finds nothing to change.
      expect(documentWithDesired(next, rowsBetween(records(next), wanted), null)).toBe(next);
    }
  });

  it('places a task added elsewhere between its neighbours and keeps device-only members of changed records', () => {
    const local = doc({
      tasks: [
        { id: 'a', title: 'A' },
        { id: 'c', title: 'C', draft: 'unsent words' },
      ],
    });
    const [a, c] = records(local);
    // The other device put b between a and c (positions 0 and 1) and renamed c.
    const b: EntityRecord = {
      entityType: 'task',
      entityId: 'b',
      data: { id: 'b', title: 'B', cloudPosition: `L${'0'.repeat(16)}1V` },
    };
    const renamed = { ...c, data: { ...c.data, title: 'C2' } };
    const next = documentWithDesired(local, rowsBetween([a, c], [a, b, renamed]), null);
    const tasks = next.tasks as unknown as Record<string, unknown>[];
    expect(tasks.map((task) => task.id)).toEqual(['a', 'b', 'c']);
    expect(tasks[2]).toMatchObject({ title: 'C2', draft: 'unsent words' });
    expect(sorted(records(next))).toEqual(sorted([a, b, renamed]));
  });

  it('leaves records alone that an operation still works on, and answers the same document when nothing differs', () => {
    const local = doc({ aiOperations: [{ id: 'op', status: 'running' }], tasks: [{ id: 't', title: 'T' }] });
    const rows: QueueRow[] = [
      {
        key: entityKey('ai_operation', 'op'),
        entry: { desired: { entityType: 'ai_operation', entityId: 'op', data: { id: 'op', status: 'done' } } },
      },
      { key: entityKey('task', 't'), entry: { desired: records(local)[0] } },
    ];
    expect(documentWithDesired(local, rows, null)).toBe(local);
  });

  it('leaves pages alone that come as blocks, so a page is never emptied', () => {
    const local = doc({ notes: [{ id: 'n1', title: 'Plan', body: '# Plan' }] });
    const asBlocks: EntityRecord[] = [
      { entityType: 'note', entityId: 'n1', data: { id: 'n1', title: 'Plan', blockFormat: 2 } },
      {
        entityType: 'note_block',
        entityId: JSON.stringify(['n1', 'b1']),
        data: { noteId: 'n1', block: { id: 'b1', text: 'Plan' } },
      },
      { entityType: 'daily_note', entityId: '2026-12-18', data: { date: '2026-12-18', title: '', blockFormat: 2 } },
    ];
    expect(documentWithDesired(local, rowsBetween(records(local), asBlocks), null)).toMatchObject({
      notes: [{ id: 'n1', body: '# Plan' }],
    });
    expect(documentWithDesired(local, rowsBetween([], asBlocks.slice(2)), null)).toBe(local);
  });

  it('writes day lines into the pages when the workspace keeps its lines there', () => {
    const local = doc({ dailyDocuments: { '2026-12-17': { title: '', createdAt: 1, lines: ['old'] } } });
    const wanted: EntityRecord = {
      entityType: 'daily_note',
      entityId: '2026-12-18',
      data: { date: '2026-12-18', title: '', createdAt: 2, lines: ['new'] },
    };
    const next = documentWithDesired(local, rowsBetween([], [wanted]), null);
    expect(next.dailyNotes).toEqual({});
    expect(sorted(records(next)).map((item) => item.entityId)).toEqual(['2026-12-17', '2026-12-18']);
  });
});
