import { describe, expect, it } from 'vitest';
import { documentOf } from '../workspace/document';
import { defaultWorkspaceState } from '../workspace/state';
import type { CloudWorkspaceState } from '../workspace/repository';
import { entityKey } from './entities';
import { loadSyncDetails } from './syncDetails';
import { OWNER, emptyQueue, remoteCopy, withPending } from './testing/queueFixture';

function reply(change: Partial<CloudWorkspaceState>, document: Record<string, unknown>): CloudWorkspaceState {
  return {
    owner: OWNER,
    generation: '3',
    state: null,
    error: null,
    ...change,
    document: { ...documentOf(defaultWorkspaceState()), ...document },
  };
}

const ports = (answer: CloudWorkspaceState, active = () => OWNER) => ({
  activeOwner: active,
  sessionEpoch: () => 0,
  snapshot: async () => answer,
});

describe('sync details', () => {
  it('lists each record with its state, troubled ones first, and pending deletes', async () => {
    let state = emptyQueue({
      remote: {
        [entityKey('task', 's')]: remoteCopy('task', 's', '2', { id: 's', title: 'Synced', cloudPosition: 0 }),
      },
    });
    state = withPending(state, 'task', 'gone', null, '1');
    state.quarantine = {
      [entityKey('task', 'q')]: { reason: 'too_large', message: 'Record exceeds 256 KiB', fingerprint: '1:1' },
    };
    const answer = reply(
      { state: state as never },
      {
        tasks: [
          { id: 's', title: 'Synced' },
          { id: 'q', title: '  Big\n\n task ' },
          { id: 'p', title: 'New' },
        ],
      },
    );
    const rows = await loadSyncDetails(OWNER, ports(answer));
    expect(rows.map((row) => [row.entityType, row.label, row.state, row.deleting])).toEqual([
      ['task', ' Big task ', 'issue', false],
      ['task', 'gone', 'pending', true],
      ['task', 'New', 'pending', false],
      ['task', 'Synced', 'synced', false],
    ]);
  });

  it.each([
    ['another owner active', reply({}, {}), () => 'local', 'CLOUD_OWNER_CHANGED'],
    [
      'a stored error',
      reply({ error: 'CLOUD_QUEUE_FORMAT_UNSUPPORTED' }, {}),
      () => OWNER,
      'CLOUD_DOCUMENT_UNAVAILABLE',
    ],
    ['no document', { ...reply({}, {}), document: null }, () => OWNER, 'CLOUD_DOCUMENT_UNAVAILABLE'],
    ['a reply for another owner', reply({ owner: 'local' }, {}), () => OWNER, 'CLOUD_OWNER_CHANGED'],
  ])('refuses with %s', async (_name, answer, active, message) => {
    await expect(loadSyncDetails(OWNER, ports(answer, active))).rejects.toThrow(message);
  });
});
