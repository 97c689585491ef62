import { describe, expect, it } from 'vitest';
import { documentFromMarkdown } from '../notes/blocks';
import { documentOf } from '../workspace/document';
import { defaultWorkspaceState } from '../workspace/state';
import { applyPullPage, mergeSnapshot } from './apply';
import { createQueueAccess } from './backend';
import { convertQueueToBlocks } from './blockConvert';
import { noteFromPageBlocks, orderedBlocks } from './blockPages';
import { createSyncEngine, type SyncStatus } from './engine';
import { entityKey, type RemoteEntity } from './entities';
import { documentWithDesired } from './materialize';
import { projectWorkspace } from './projection';
import { preparePush } from './push';
import type { QueueState } from './queueState';
import { createMemoryBackend, createMemoryCore } from './testing/memoryCloud';
import { emptyQueue, remoteCopy, withPending } from './testing/queueFixture';

type Json = Record<string, unknown>;
type Cloud = ReturnType<typeof createMemoryBackend>;

const OTHER_DEVICE = '33333333-3333-4333-8333-333333333333';

function device(cloud: Cloud, state: QueueState) {
  const { core, backend } = createMemoryCore({ state });
  const statuses: SyncStatus[] = [];
  let uuid = 0;
  const prefix = state.deviceId.slice(0, 8);
  const engine = createSyncEngine({
    clock: () => 1_000_000,
    owner: () => core.owner,
    sessionEpoch: () => 0,
    busy: () => false,
    queue: createQueueAccess(backend),
    backend: { accounts: cloud.accounts, request: cloud.request },
    publish: (status) => statuses.push(status),
    uuid: () => `${prefix}-0000-4000-8000-${String(++uuid).padStart(12, '0')}`,
    device: { platform: 'linux', appVersion: '2.0.0' },
  });
  return { engine, core, last: () => statuses[statuses.length - 1] };
}

/** A legacy note record as a device before block format sends it: text, links and document in the page. */
function legacyNote(id: string, markdown: string): Json {
  const document = documentFromMarkdown(markdown);
  return { id, title: id, body: markdown, document, cloudPosition: 0 };
}

/** The note another device would show for the backend's page and block copies. */
function noteOnBackend(cloud: Cloud, id: string): Json {
  const entities = [...cloud.server.entities.values()].filter((entity) => !entity.deleted);
  const page = entities.find((entity) => entity.entityType === 'note' && entity.entityId === id)!;
  const blocks = entities
    .filter((entity) => entity.entityType === 'note_block' && (entity.data.noteId as string) === id)
    .map((entity) => entity.data.block as Json);
  return noteFromPageBlocks(undefined, page.data, blocks);
}

const requests = (cloud: Cloud) => cloud.server.requests.map((r) => `${r.method} ${r.path.split('?')[0]}`);

const NOTE = ['# Plan', '- [ ] write', '- [x] read', '> quote', '```js', 'x()', '```', 'end'].join('\n');
const EDITED = ['# Plan', '- [x] write', '- [x] read', '> quote', '```js', 'x()', '```', 'end'].join('\n');

describe('block format 2', () => {
  it('announces the capability only to a backend that knows block formats', async () => {
    const plain = createMemoryBackend();
    await device(plain, emptyQueue()).engine.run();
    expect([...plain.server.devices.values()][0]).not.toHaveProperty('capabilities');
    expect(requests(plain)).not.toContain('POST /api/v1/sync/block-format');

    const aware = createMemoryBackend();
    aware.server.blockFormat = 1;
    await device(aware, emptyQueue()).engine.run();
    expect([...aware.server.devices.values()][0]).toMatchObject({ capabilities: ['block_documents'] });
  });

  it('an old device blocks the switch; pages stay in the old form until it can hold blocks', async () => {
    const cloud = createMemoryBackend();
    cloud.server.blockFormat = 1;
    cloud.server.devices.set(OTHER_DEVICE, { name: 'Old', platform: 'macos', appVersion: '1.0.0' });
    const me = device(cloud, withPending(emptyQueue(), 'note', 'n1', legacyNote('n1', NOTE)));
    await me.engine.run();
    expect(requests(cloud)).not.toContain('POST /api/v1/sync/block-format');
    expect(me.last().blockFormat).toMatchObject({ server: 1, switched: false, blockers: [{ id: OTHER_DEVICE }] });
    // At format 1 the page goes in its old form, text and all.
    expect(cloud.server.entities.get(entityKey('note', 'n1'))!.data.body).toBe(NOTE);

    // The old device learns blocks: the next run registers again, switches, helps convert and converts its queue.
    cloud.server.devices.set(OTHER_DEVICE, { name: 'Old', capabilities: ['block_documents'] });
    await me.engine.run();
    expect(requests(cloud)).toContain('POST /api/v1/sync/block-format');
    expect(requests(cloud)).toContain('POST /api/v1/sync/block-format/convert');
    expect(cloud.server.blockFormat).toBe(3);
    expect(me.core.state!.blockFormat).toBe(2);
    expect(me.core.state!.dirty).toEqual({});
    expect(me.last().blockFormat).toMatchObject({ server: 3, switched: true, blockers: [] });
    // The queue wants exactly what the backend converted.
    for (const [key, copy] of cloud.server.entities) expect(me.core.state!.desired[key]?.data).toEqual(copy.data);
    expect(noteOnBackend(cloud, 'n1').body).toBe(NOTE);
  });

  it('a change pending across the backend’s conversion is pushed as the one block that changed', async () => {
    const cloud = createMemoryBackend();
    cloud.server.blockFormat = 2; // another device switched; nothing converted yet
    cloud.remoteEdit('note', 'n1', legacyNote('n1', NOTE));
    const copy = cloud.server.entities.get(entityKey('note', 'n1'))!;
    const synced: QueueState = {
      ...emptyQueue({ cursor: '1' }),
      desired: { [entityKey('note', 'n1')]: { entityType: 'note', entityId: 'n1', data: copy.data } },
      remote: { [entityKey('note', 'n1')]: copy },
    };
    const edited = {
      ...legacyNote('n1', EDITED),
      document: documentFromMarkdown(EDITED, [], copy.data.document as never),
    };
    const me = device(cloud, withPending(synced, 'note', 'n1', edited, '1'));

    await me.engine.run();
    expect(cloud.server.blockFormat).toBe(3);
    expect(me.core.state!.blockFormat).toBe(2);
    const mine = cloud.server.batches.filter((batch) => batch.deviceId === me.core.state!.deviceId);
    expect(mine).toHaveLength(1);
    expect(mine[0].changes.map((change) => change.after.entityType)).toEqual(['note_block']);
    expect(noteOnBackend(cloud, 'n1').body).toBe(EDITED);
    expect(me.core.state!.dirty).toEqual({});

    // A second device, new to the account, reads the same note from the backend's blocks.
    const other = device(cloud, { ...emptyQueue(), deviceId: OTHER_DEVICE });
    await other.engine.run();
    expect(other.core.state!.blockFormat).toBe(2);
    const rows = Object.entries(other.core.state!.desired).map(([key, desired]) => ({ key, entry: { desired } }));
    const shown = documentWithDesired(documentOf(defaultWorkspaceState()), rows, 2);
    expect((shown.notes[0] as Json).body).toBe(EDITED);
    expect(projectWorkspace(shown, 2).records.length).toBe(Object.keys(other.core.state!.desired).length);
  });

  it('a page pushed in the old form after the switch is refused BLOCK_FORMAT_CHANGED and goes again as blocks', async () => {
    const cloud = createMemoryBackend();
    cloud.server.blockFormat = 1;
    const me = device(cloud, emptyQueue());
    await me.engine.run(); // registers and switches the empty backend: format 3 at once
    expect(me.core.state!.blockFormat).toBe(2);

    // A device that still thinks the backend is at format 1 gets refused and converts.
    const late = device(
      cloud,
      withPending({ ...emptyQueue(), deviceId: OTHER_DEVICE }, 'note', 'n2', legacyNote('n2', NOTE)),
    );
    cloud.server.overrides.push({
      method: 'GET',
      prefix: '/api/v1/sync/bootstrap',
      reply: { status: 200, body: { ...cloud.server.bootstrap, blockFormat: 1, blockFormatBlockers: [{ id: 'x' }] } },
    });
    cloud.server.overrides.push({
      method: 'GET',
      prefix: '/api/v1/sync/pull',
      reply: { status: 200, body: { protocolVersion: 1, nextCursor: '0', head: '0', hasMore: false, batches: [] } },
    });
    await late.engine.run();
    expect(requests(cloud).filter((r) => r === 'POST /api/v1/sync/push')).toHaveLength(1);
    expect(cloud.server.entities.has(entityKey('note', 'n2'))).toBe(false);
    expect(late.core.state!.dirty[entityKey('note', 'n2')]).toBeDefined();
    await late.engine.run();
    expect(late.core.state!.blockFormat).toBe(2);
    expect(late.core.state!.dirty).toEqual({});
    expect(noteOnBackend(cloud, 'n2').body).toBe(NOTE);
    expect(cloud.server.entities.get(entityKey('note', 'n2'))!.data).not.toHaveProperty('body');
  });
});

describe('converting the local queue', () => {
  const page = (revision: string, data: Json) => remoteCopy('note', 'n1', revision, data);
  const block = (revision: string, id: string, text: string, position: string): RemoteEntity =>
    remoteCopy('note_block', JSON.stringify(['n1', id]), revision, {
      noteId: 'n1',
      block: { id, type: 'p', text, prefix: '', indent: 0, cloudPosition: position },
    });
  const converted = (state: QueueState) => ({
    ...state,
    remote: {
      [entityKey('note', 'n1')]: page('5', { id: 'n1', title: 'n1', blockFormat: 2 }),
      [entityKey('note_block', '["n1","a"]')]: block('5', 'a', 'one', 'A'),
      [entityKey('note_block', '["n1","b"]')]: block('5', 'b', 'two', 'B'),
    },
  });
  const localEdit = (baseRevision: string, legacy: boolean): QueueState => {
    const document = {
      schemaVersion: 1,
      blocks: [
        { id: 'a', type: 'p', text: 'one', prefix: '', indent: 0 },
        { id: 'b', type: 'p', text: 'TWO', prefix: '', indent: 0 },
      ],
    };
    const state = withPending(
      emptyQueue({ cursor: '5' }),
      'note',
      'n1',
      { id: 'n1', title: 'n1', body: 'one\nTWO', document, cloudPosition: 0 },
      baseRevision,
    );
    if (legacy) state.dirty[entityKey('note', 'n1')].legacy = { data: {}, revision: baseRevision, convertedAt: '5' };
    return converted(state);
  };

  it('rebases a change made on the copy the backend converted, keeping the backend’s positions', () => {
    const next = convertQueueToBlocks(localEdit('3', true));
    expect(next.blockFormat).toBe(2);
    expect(Object.keys(next.dirty)).toEqual([entityKey('note_block', '["n1","b"]')]);
    expect(next.dirty[entityKey('note_block', '["n1","b"]')]).toMatchObject({
      baseRevision: '5',
      record: { data: { block: { text: 'TWO', cloudPosition: 'B' } } },
    });
    expect(
      orderedBlocks(Object.values(next.desired).flatMap((r) => (r.data.block ? [r.data.block as Json] : []))),
    ).toHaveLength(2);
  });

  it('keeps the old base for a change made on another copy, so its push conflicts instead of overwriting', () => {
    const next = convertQueueToBlocks(localEdit('2', false));
    expect(next.dirty[entityKey('note_block', '["n1","b"]')].baseRevision).toBe('2');
  });

  it('a page with nothing pending follows the backend; a pending delete deletes its blocks too', () => {
    const quiet = convertQueueToBlocks(converted(emptyQueue({ cursor: '5' })));
    expect(quiet.dirty).toEqual({});
    expect(Object.keys(quiet.desired).sort()).toEqual(Object.keys(converted(emptyQueue()).remote).sort());

    const gone = convertQueueToBlocks(converted(withPending(emptyQueue({ cursor: '5' }), 'note', 'n1', null, '5')));
    expect(Object.values(gone.dirty).map((entry) => [entry.record, entry.baseRevision])).toEqual([
      [null, '5'],
      [null, '5'],
      [null, '5'],
    ]);
    expect(gone.desired).toEqual({});
  });

  it('a pending page that cannot be stored as blocks is quarantined, never half converted', () => {
    const state = withPending(emptyQueue({ cursor: '5' }), 'note', 'n1', {
      id: 'n1',
      body: 'a\nb',
      links: [{ start: 0, end: 3, targetId: 'note:x' }],
    });
    const next = convertQueueToBlocks(converted(state));
    expect(next.quarantine?.[entityKey('note', 'n1')]).toMatchObject({
      reason: 'invalid_blocks',
      message: 'Page cannot be stored as blocks',
    });
    expect(Object.keys(next.dirty)).toEqual([entityKey('note', 'n1')]);
  });
});

describe('a page deleted elsewhere while this device edits one of its blocks', () => {
  const blockRecord = (id: string, text: string) => ({
    noteId: 'n1',
    block: { id, type: 'p', text, prefix: '', indent: 0, cloudPosition: id === 'a' ? 'A' : 'B' },
  });
  const editing = (blockFormat: 2 | undefined): QueueState => {
    const remote: Record<string, RemoteEntity> = {
      [entityKey('note', 'n1')]: remoteCopy('note', 'n1', '5', { id: 'n1', title: 'T', blockFormat: 2 }),
      [entityKey('note_block', '["n1","a"]')]: remoteCopy('note_block', '["n1","a"]', '5', blockRecord('a', 'one')),
      [entityKey('note_block', '["n1","b"]')]: remoteCopy('note_block', '["n1","b"]', '5', blockRecord('b', 'two')),
    };
    const desired = Object.fromEntries(
      Object.entries(remote).map(([key, copy]) => [
        key,
        { entityType: copy.entityType, entityId: copy.entityId, data: copy.data },
      ]),
    );
    const state: QueueState = {
      ...emptyQueue({ cursor: '5' }),
      remote,
      desired,
      ...(blockFormat ? { blockFormat } : {}),
    };
    return withPending(state, 'note_block', '["n1","b"]', blockRecord('b', 'TWO'), '5');
  };
  const deletion = (revision: string) =>
    ['note', 'note_block', 'note_block'].map((entityType, index) => ({
      after: {
        entityType,
        entityId: index === 0 ? 'n1' : JSON.stringify(['n1', index === 1 ? 'a' : 'b']),
        revision,
        deleted: true,
        data: {},
      },
    }));

  it('keeps the whole page wanted in block format, so it comes back whole rather than as the edited block', () => {
    const page = {
      protocolVersion: 1,
      nextCursor: '6',
      head: '6',
      hasMore: false,
      batches: [{ revision: '6', changes: deletion('6') }],
    };
    const next = applyPullPage(editing(2), page);
    expect(next.dirty[entityKey('note', 'n1')]).toMatchObject({ baseRevision: '5', record: { entityType: 'note' } });
    expect(next.dirty[entityKey('note_block', '["n1","a"]')]).toMatchObject({ baseRevision: '6' });
    expect(next.dirty[entityKey('note_block', '["n1","b"]')].record!.data).toEqual(blockRecord('b', 'TWO'));
    expect(Object.keys(next.desired)).toHaveLength(3);

    // A queue not in block format lets the deletion through.
    expect(Object.keys(applyPullPage(editing(undefined), page).desired)).toEqual([
      entityKey('note_block', '["n1","b"]'),
    ]);
  });

  it('a snapshot without the page keeps its parts pending on "0", the page on its old revision', () => {
    const next = mergeSnapshot(editing(2), { revision: '7', entities: [] });
    expect(next.dirty[entityKey('note', 'n1')].baseRevision).toBe('5');
    expect(next.dirty[entityKey('note_block', '["n1","a"]')].baseRevision).toBe('0');
    expect(Object.keys(next.desired)).toHaveLength(3);
  });
});

describe('pushing pages stored as blocks', () => {
  const block = (id: string) => ({ noteId: 'n1', block: { id, type: 'p', text: id, prefix: '', indent: 0 } });
  const pending = (remotePage: RemoteEntity | null): QueueState => {
    let state = emptyQueue({ cursor: '5', blockFormat: 2, pushLimit: 1 });
    if (remotePage) state.remote[entityKey('note', 'n1')] = remotePage;
    state = withPending(state, 'note', 'n1', { id: 'n1', title: 'T', blockFormat: 2 }, remotePage?.revision ?? '0');
    for (const id of ['a', 'b']) state = withPending(state, 'note_block', JSON.stringify(['n1', id]), block(id));
    return state;
  };
  const firstPushed = (state: QueueState) =>
    preparePush(state, { now: 10_000_000, operationId: '00000000-0000-4000-8000-000000000001' }).state.inFlight!
      .operation.mutations[0].entityType;

  it('a page turning into blocks goes after its blocks; a new page before them', () => {
    expect(firstPushed(pending(remoteCopy('note', 'n1', '5', { id: 'n1', title: 'T', body: 'a\nb' })))).toBe(
      'note_block',
    );
    expect(firstPushed(pending(null))).toBe('note');
  });
});
