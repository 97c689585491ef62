import { describe, expect, it } from 'vitest';
import { applyPullPage, applyPushReply, mergeSnapshot, resetFromSnapshot, type Batch, type PullPage } from './apply';
import { entityKey } from './entities';
import { preparePush } from './push';
import { DEVICE, emptyQueue, remoteCopy, withPending } from './testing/queueFixture';

const TASK = entityKey('task', 't');
const page = (extra: Partial<PullPage>): PullPage => ({
  protocolVersion: 1,
  nextCursor: '5',
  head: '5',
  hasMore: false,
  batches: [],
  ...extra,
});
const batch = (revision: string, data: Record<string, unknown> | null, extra: Partial<Batch> = {}): Batch => ({
  revision,
  changes: [{ after: remoteCopy('task', 't', revision, data) }],
  ...extra,
});

describe('pulled pages', () => {
  it.each([
    ['protocol 2', page({ protocolVersion: 2, batches: [batch('5', {})] }), 'Invalid cloud page metadata'],
    ['cursor going back', page({ nextCursor: '1', head: '5', hasMore: true }), 'Invalid cloud page metadata'],
    ['more while at head', page({ hasMore: true }), 'Invalid cloud page metadata'],
    ['cursor past head', page({ nextCursor: '6', head: '5' }), 'Invalid cloud page metadata'],
    ['batches out of order', page({ batches: [batch('5', {}), batch('4', {})] }), 'Cloud batches are out of order'],
    ['a skipped batch', page({ batches: [batch('4', {})] }), 'Cloud cursor skips unseen batches'],
    [
      'a change of another revision',
      page({ batches: [{ revision: '5', changes: [{ after: remoteCopy('task', 't', '4', {}) }] }] }),
      'Cloud batch version mismatch',
    ],
    [
      'one entity twice',
      page({
        batches: [
          {
            revision: '5',
            changes: [{ after: remoteCopy('task', 't', '5', {}) }, { after: remoteCopy('task', 't', '5', {}) }],
          },
        ],
      }),
      'Duplicate cloud batch entity',
    ],
    [
      'an unknown kind',
      page({ batches: [{ revision: '5', changes: [{ after: remoteCopy('gadget', 't', '5', {}) }] }] }),
      'CLOUD_CLIENT_VERSION_UNSUPPORTED',
    ],
    ['a revision with a leading zero', page({ nextCursor: '05', head: '05' }), 'Invalid cloud page metadata'],
  ])('refuses %s', (_name, reply, message) => {
    expect(() => applyPullPage(emptyQueue({ cursor: '2' }), reply)).toThrow(message);
  });

  it('takes remote changes into the desired records and moves the cursor', () => {
    const next = applyPullPage(
      emptyQueue({ cursor: '2' }),
      page({ batches: [batch('2', { old: 1 }), batch('5', { title: 'r' })] }),
    );
    expect(next.cursor).toBe('5');
    expect(next.desired[TASK].data).toEqual({ title: 'r' });
    expect(next.remote[TASK].revision).toBe('5');
  });

  it('keeps a local change that differs and clears one that the remote copy now equals', () => {
    const pending = withPending(emptyQueue({ cursor: '2' }), 'task', 't', { title: 'mine' }, '2');
    const kept = applyPullPage(pending, page({ batches: [batch('5', { title: 'theirs' })] }));
    expect(kept.dirty[TASK].record?.data).toEqual({ title: 'mine' });
    const cleared = applyPullPage(pending, page({ batches: [batch('5', { title: 'mine' })] }));
    expect(cleared.dirty[TASK]).toBeUndefined();
  });

  it('refuses one revision carrying different content', () => {
    const state = emptyQueue({ cursor: '2', remote: { [TASK]: remoteCopy('task', 't', '4', { a: 1 }) } });
    expect(() => applyPullPage(state, page({ batches: [batch('4', { a: 2 })], nextCursor: '4', head: '4' }))).toThrow(
      'Cloud version was reused with different content',
    );
  });
});

describe('push replies', () => {
  const OP = '99999999-9999-4999-8999-999999999999';
  const flying = () =>
    preparePush(withPending(emptyQueue({ cursor: '2', pushLimit: 4 }), 'task', 't', { title: 'mine' }), {
      now: 100_000,
      operationId: OP,
    }).state;

  it('applies the receipt of our operation, clears the change and doubles the push limit', () => {
    const next = applyPushReply(
      flying(),
      { status: 'applied', batch: batch('3', { title: 'mine' }, { operationId: OP, deviceId: DEVICE }) },
      0,
    );
    expect(next.inFlight).toBeNull();
    expect(next.dirty).toEqual({});
    expect(next.remote[TASK].revision).toBe('3');
    expect(next.pushLimit).toBe(8);
  });

  it.each([
    [
      'another operation',
      { operationId: 'x', deviceId: DEVICE },
      { title: 'mine' },
      'Cloud operation receipt mismatch',
    ],
    ['other content', { operationId: OP, deviceId: DEVICE }, { title: 'else' }, 'Cloud operation content mismatch'],
  ])('refuses a receipt of %s', (_name, ids, data, message) => {
    expect(() => applyPushReply(flying(), { status: 'applied', batch: batch('3', data, ids) }, 0)).toThrow(message);
  });

  it('refuses a reply while nothing is in flight', () => {
    expect(() => applyPushReply(emptyQueue(), { status: 'applied' }, 0)).toThrow('No cloud operation is pending');
  });

  it('records a revision conflict that cannot be merged and takes the backend copy', () => {
    const current = remoteCopy('task', 't', '7', { title: 'theirs' });
    const next = applyPushReply(
      flying(),
      {
        status: 'conflict',
        operationId: OP,
        code: 'REVISION_CONFLICT',
        conflicts: [{ entityType: 'task', entityId: 't', expectedRevision: '0', current }],
      },
      0,
    );
    expect(next.inFlight).toBeNull();
    expect(next.remote[TASK]).toEqual(current);
    expect(next.conflicts).toHaveLength(1);
    expect(next.conflicts[0].keys).toEqual([TASK]);
    expect(() =>
      applyPushReply(
        flying(),
        {
          status: 'conflict',
          operationId: OP,
          conflicts: [{ entityType: 'task', entityId: 'u', expectedRevision: '0' }],
        },
        0,
      ),
    ).toThrow('Unknown conflict entity');
  });
});

describe('snapshots', () => {
  it('refuses one older than the cursor or naming an entity twice', () => {
    expect(() => mergeSnapshot(emptyQueue({ cursor: '9' }), { revision: '8', entities: [] })).toThrow(
      'Cloud snapshot is older than the local cursor',
    );
    const twice = remoteCopy('task', 't', '3', {});
    expect(() => mergeSnapshot(emptyQueue(), { revision: '8', entities: [twice, twice] })).toThrow(
      'Duplicate cloud snapshot entity',
    );
  });

  it('merging keeps differing local changes and drops remote copies the snapshot lacks', () => {
    let state = emptyQueue({
      cursor: '2',
      remote: { [entityKey('task', 'gone')]: remoteCopy('task', 'gone', '1', {}) },
    });
    state.desired[entityKey('task', 'gone')] = { entityType: 'task', entityId: 'gone', data: {} };
    state = withPending(state, 'task', 't', { title: 'mine' });
    const next = mergeSnapshot(state, { revision: '8', entities: [remoteCopy('task', 't', '8', { title: 'theirs' })] });
    expect(next.cursor).toBe('8');
    expect(next.remote[entityKey('task', 'gone')]).toBeUndefined();
    expect(next.desired[entityKey('task', 'gone')]).toBeUndefined();
    expect(next.dirty[TASK].record?.data).toEqual({ title: 'mine' });
  });

  it('a reset makes every differing wish pending from revision 0 and keeps the new epoch', () => {
    let state = emptyQueue({ cursor: '20', workspaceEpoch: 'e1' });
    state.desired[TASK] = { entityType: 'task', entityId: 't', data: { title: 'mine' } };
    state.desired[entityKey('task', 'same')] = { entityType: 'task', entityId: 'same', data: { v: 1 } };
    state = { ...state, conflicts: [{ request: { operationId: 'o' } as never, reply: {}, keys: [TASK] }] };
    const next = resetFromSnapshot(
      state,
      {
        revision: '3',
        workspaceEpoch: 'e2',
        entities: [remoteCopy('task', 't', '3', { title: 'theirs' }), remoteCopy('task', 'same', '2', { v: 1 })],
      },
      0,
    );
    expect(next.cursor).toBe('3');
    expect(next.workspaceEpoch).toBe('e2');
    expect(next.conflicts).toEqual([]);
    expect(next.dirty[TASK]).toMatchObject({ baseRevision: '0', record: { data: { title: 'mine' } } });
    expect(next.dirty[entityKey('task', 'same')]).toBeUndefined();
  });
});
