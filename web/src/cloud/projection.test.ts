import { describe, expect, it } from 'vitest';
import { documentOf } from '../workspace/document';
import { defaultWorkspaceState } from '../workspace/state';
import { MAX_RECORD_BYTES } from './entities';
import { LOCAL_NOT_PROJECTED, ownerProjector, projectWorkspace } from './projection';

function workspace(change: Record<string, unknown>) {
  return { ...documentOf(defaultWorkspaceState()), ...change };
}

const keysOf = (projection: ReturnType<typeof projectWorkspace>) =>
  projection.records.map((record) => `${record.entityType} ${record.entityId}`);

describe('cloud projection', () => {
  it('makes one record per item of each kind, with pair ids for messages and order keys for lists', () => {
    const projection = projectWorkspace(
      workspace({
        projects: [{ id: 'p', name: 'P', connections: { secret: 1 } }],
        tasks: [{ id: 't', title: 'T', projectId: 'p', apiKey: 'k' }],
        threads: {
          th: {
            id: 'th',
            title: 'chat',
            messages: [{ id: 'm1', text: 'hi' }],
            memory: { throughId: 'm1', summary: 's' },
          },
        },
        aiOperations: [{ id: 'op', status: 'done', threadId: 'th', messageId: 'm1' }],
      }),
      null,
    );
    expect(keysOf(projection)).toEqual([
      'project p',
      'task t',
      'thread th',
      'message ["th","m1"]',
      'thread_memory th',
      'ai_operation op',
    ]);
    const [project, task, , message, memory, op] = projection.records;
    expect(project.data).toEqual({ id: 'p', name: 'P', cloudPosition: 0 });
    expect(task.data).not.toHaveProperty('apiKey');
    expect(message.data).toMatchObject({ id: '["th","m1"]', localId: 'm1', threadId: 'th', text: 'hi' });
    expect(memory.data).toEqual({ threadId: 'th', summary: 's', throughId: '["th","m1"]' });
    expect(op.data.messageId).toBe('["th","m1"]');
  });

  it('holds running records, and the whole workspace while an operation applies', () => {
    const running = projectWorkspace(
      workspace({
        tasks: [{ id: 't' }],
        proposals: { pr: { id: 'pr', generating: true } },
        aiActivities: [{ id: 'a', status: 'running' }],
      }),
      null,
    );
    expect(running.held).toEqual(['["ai_activity","a"]', '["proposal","pr"]']);
    expect(running.holdWorkspace).toBe(false);
    const applying = projectWorkspace(
      workspace({ tasks: [{ id: 't' }], aiOperations: [{ id: 'op', status: 'applying' }] }),
      null,
    );
    expect(applying.holdWorkspace).toBe(true);
    expect(keysOf(applying)).toEqual([]);
  });

  it('reports bad ids, duplicates and records over 256 KiB instead of sending them', () => {
    const projection = projectWorkspace(
      workspace({
        tasks: [{ id: 'a' }, { id: 'a' }, { id: 'bad\u0001' }, { id: 'big', title: 'x'.repeat(MAX_RECORD_BYTES) }],
      }),
      null,
    );
    expect(keysOf(projection)).toEqual(['task a']);
    expect(projection.invalid.map((entry) => `${entry.entityId} ${entry.reason}`)).toEqual([
      'a duplicate_id',
      'bad\u0001 invalid_id',
      'big too_large',
    ]);
  });

  it('in block format stores a note as a page and one record per block', () => {
    const projection = projectWorkspace(
      workspace({
        notes: [
          {
            id: 'n',
            title: 'N',
            body: 'x',
            links: [],
            document: { schemaVersion: 1, blocks: [{ id: 'b1', type: 'p', text: 'x', prefix: '', indent: 0 }] },
          },
        ],
      }),
      2,
    );
    expect(keysOf(projection)).toEqual(['note n', 'note_block ["n","b1"]']);
    // The page keeps no position of its own: its blocks carry the order.
    expect(projection.records[0].data).toEqual({ id: 'n', title: 'N', blockFormat: 2 });
    expect(projection.records[1].data).toEqual({
      noteId: 'n',
      block: { id: 'b1', type: 'p', text: 'x', prefix: '', indent: 0, cloudPosition: 0 },
    });
  });
});

describe('the projector saves use', () => {
  it('projects for a cloud account and refuses for the local workspace, whose saves need none', () => {
    let owner: string | null = 'local';
    const projector = ownerProjector(() => owner);
    const document = workspace({ tasks: [{ id: 't' }] });
    expect(() => projector.project(document, null)).toThrow(LOCAL_NOT_PROJECTED);
    owner = null;
    expect(() => projector.project(document, null)).toThrow(LOCAL_NOT_PROJECTED);
    owner = 'account:x';
    expect(projector.project(document, null).records.map((record) => record.entityId)).toEqual(['t']);
  });
});
