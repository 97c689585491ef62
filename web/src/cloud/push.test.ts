import { describe, expect, it } from 'vitest';
import { MAX_RECORD_BYTES, entityKey, sizeOf } from './entities';
import { GROUP_TOO_LARGE, preparePush, refuseOperation } from './push';
import { DEVICE, emptyQueue, remoteCopy, withPending } from './testing/queueFixture';

const NOW = 1_000_000;
const prepare = (state: ReturnType<typeof emptyQueue>, heldKinds?: Set<string>) =>
  preparePush(state, { now: NOW, operationId: '99999999-9999-4999-8999-999999999999', heldKinds });

/** A task whose data is exactly `bytes` long. */
function taskOfSize(bytes: number) {
  const base = { title: '' };
  const title = 'x'.repeat(bytes - sizeOf(base));
  return { title };
}

describe('push preparation', () => {
  it('pushes a record of exactly 256 KiB and quarantines one byte more as too_large', () => {
    const exact = prepare(withPending(emptyQueue(), 'task', 't', taskOfSize(MAX_RECORD_BYTES)));
    expect(sizeOf(exact.state.inFlight!.operation.mutations[0].data)).toBe(MAX_RECORD_BYTES);

    const over = prepare(withPending(emptyQueue(), 'task', 't', taskOfSize(MAX_RECORD_BYTES + 1)));
    expect(over.state.inFlight).toBeFalsy();
    expect(over.state.quarantine?.[entityKey('task', 't')]).toMatchObject({
      reason: 'too_large',
      message: 'Record exceeds 256 KiB',
    });
  });

  it('sends a new parent before the project that refers to it, whatever their key order', () => {
    let state = withPending(emptyQueue(), 'project', 'a', { name: 'child', parentId: 'b' });
    state = withPending(state, 'project', 'b', { name: 'parent' });
    const first = prepare({ ...state, pushLimit: 1 }).state.inFlight!;
    expect(first.operation).toMatchObject({ protocolVersion: 1, deviceId: DEVICE, source: 'user' });
    expect(first.operation.mutations.map((m) => m.entityId)).toEqual(['b']);
    expect(prepare(state).state.inFlight!.operation.mutations.map((m) => m.entityId)).toEqual(['b', 'a']);
  });

  it('quarantines a change whose related record is missing, and a delete still referenced', () => {
    const missing = prepare(withPending(emptyQueue(), 'task', 't', { projectId: 'nowhere' })).state;
    expect(missing.quarantine?.[entityKey('task', 't')]?.message).toBe('Missing related record for task');

    let state = emptyQueue({ remote: { [entityKey('project', 'p')]: remoteCopy('project', 'p', '3', { name: 'P' }) } });
    state.desired[entityKey('task', 't')] = { entityType: 'task', entityId: 't', data: { projectId: 'p' } };
    state = withPending(state, 'project', 'p', null, '3');
    expect(prepare(state).state.quarantine?.[entityKey('project', 'p')]?.message).toBe('Still referenced by task');
  });

  it('waits for a change to settle: 4 s after its last edit, 30 s after it first became pending', () => {
    const state = withPending(emptyQueue(), 'task', 't', { title: 'a' });
    state.dirty[entityKey('task', 't')] = {
      ...state.dirty[entityKey('task', 't')],
      changedAt: NOW - 1_000,
      pendingSince: NOW - 1_000,
    };
    const waiting = prepare(state);
    expect(waiting.state.inFlight).toBeFalsy();
    expect(waiting.dueAt).toBe(NOW + 3_000);

    state.dirty[entityKey('task', 't')].pendingSince = NOW - 30_000;
    expect(prepare(state).state.inFlight).toBeTruthy();
  });

  it('holds back the kinds the caller holds and anything in a recorded conflict', () => {
    const note = withPending(emptyQueue(), 'note', 'n', { title: 'n' });
    expect(prepare(note, new Set(['note'])).state.inFlight).toBeFalsy();
    const disputed = withPending(emptyQueue(), 'task', 't', { title: 't' });
    disputed.conflicts = [{ request: { operationId: 'o' } as never, reply: {}, keys: [entityKey('task', 't')] }];
    expect(prepare(disputed).state.inFlight).toBeFalsy();
  });

  it('clears a pending change the backend already holds', () => {
    const state = withPending(
      emptyQueue({ remote: { [entityKey('task', 't')]: remoteCopy('task', 't', '4', { title: 'same' }) } }),
      'task',
      't',
      { title: 'same' },
      '4',
    );
    const next = prepare(state).state;
    expect(next.dirty).toEqual({});
    expect(next.inFlight).toBeFalsy();
  });

  it('quarantines a first group over the 100-mutation limit and goes on with the next', () => {
    // A task and its 100 time blocks refer to each other: one group of 101 changes.
    const blockIds = Array.from({ length: 100 }, (_, i) => `b${i}`);
    let state = withPending(emptyQueue(), 'task', 't', { title: 't', blockIds });
    for (const id of blockIds) state = withPending(state, 'time_block', id, { taskId: 't' });
    state = withPending(state, 'time_block', 'zz', { title: 'alone' });
    const next = prepare(state).state;
    expect(next.inFlight!.operation.mutations.map((m) => m.entityId)).toEqual(['zz']);
    expect(next.quarantine?.[entityKey('task', 't')]).toMatchObject({
      reason: 'group_too_large',
      message: GROUP_TOO_LARGE,
    });
    expect(Object.keys(next.quarantine ?? {})).toHaveLength(101);
  });

  it('refusal: one group is quarantined as rejected, several halve the push limit', () => {
    const one = prepare(withPending(emptyQueue(), 'task', 't', { title: 't' })).state;
    const refused = refuseOperation(one, 'CLOUD_HTTP_413');
    expect(refused.inFlight).toBeNull();
    expect(refused.quarantine?.[entityKey('task', 't')]).toMatchObject({
      reason: 'rejected',
      message: 'CLOUD_HTTP_413',
    });

    let many = emptyQueue();
    for (const id of ['a', 'b', 'c', 'd']) many = withPending(many, 'task', id, { title: id });
    const withdrawn = refuseOperation(prepare(many).state, 'CLOUD_HTTP_413');
    expect(withdrawn.pushLimit).toBe(2);
    expect(withdrawn.quarantine).toBeUndefined();
    expect(Object.keys(withdrawn.dirty)).toHaveLength(4);
  });
});

describe('revision conflicts resolved before a push', () => {
  it('a thread whose copies differ only in updatedAt takes the later one on top of the backend revision', () => {
    const key = entityKey('thread', 'th');
    let state = emptyQueue({ remote: { [key]: remoteCopy('thread', 'th', '9', { title: 'x', updatedAt: 5 }) } });
    state = withPending(state, 'thread', 'th', { title: 'x', updatedAt: 7 }, '3');
    state.conflicts = [{ request: { operationId: 'o' } as never, reply: { code: 'REVISION_CONFLICT' }, keys: [key] }];
    const next = prepare(state).state;
    expect(next.conflicts).toEqual([]);
    expect(next.inFlight!.operation.mutations).toEqual([
      { entityType: 'thread', entityId: 'th', action: 'put', baseRevision: '9', data: { title: 'x', updatedAt: 7 } },
    ]);
  });

  it('leaves a task conflict to the user', () => {
    const key = entityKey('task', 't');
    let state = emptyQueue({ remote: { [key]: remoteCopy('task', 't', '9', { title: 'theirs' }) } });
    state = withPending(state, 'task', 't', { title: 'mine' }, '3');
    state.conflicts = [{ request: { operationId: 'o' } as never, reply: { code: 'REVISION_CONFLICT' }, keys: [key] }];
    const next = prepare(state).state;
    expect(next.conflicts).toHaveLength(1);
    expect(next.inFlight).toBeFalsy();
  });
});
