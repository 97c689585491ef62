import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import type { Block } from '../workspace/records';
import { agentProposalOf, confirmProposal, discardProposal, stageProposal, type AgentProposal } from './proposals';

const block = (id: string, over: Partial<Block> = {}): Block => ({
  id,
  title: id,
  date: '2026-10-13',
  startMin: 600,
  endMin: 660,
  category: 'focus',
  status: 'confirmed',
  ...over,
});

const proposal = (over: Partial<AgentProposal> = {}): AgentProposal => ({
  summary: 'Week plan',
  blocks: [],
  updates: [],
  deletes: [],
  recurringDeletes: [],
  workspace: {},
  ...over,
});

const storeWith = (blocks: Block[]) => createWorkspaceStore({ ...defaultWorkspaceState(), blocks });

describe('proposals of a turn', () => {
  it('read a run event with the workspace lists nested or at the top', () => {
    const nested = agentProposalOf({ sequence: 3, blocks: [{ title: 'a' }], workspace: { tasks: [{ title: 't' }] } });
    const top = agentProposalOf({ tasks: [{ title: 't' }], deletes: ['b', 7] });
    expect(nested).toMatchObject({ sequence: 3, workspace: { tasks: [{ title: 't' }] } });
    expect(top).toMatchObject({ deletes: ['b'], workspace: { tasks: [{ title: 't' }] } });
    expect(agentProposalOf('nope')).toBeUndefined();
  });

  it('stage new blocks as proposed and write them, the edits and deletions on confirm', () => {
    const store = storeWith([block('keep'), block('move'), block('gone')]);
    const staged = stageProposal(
      store,
      'm1',
      proposal({
        blocks: [{ title: '写周报', date: '2026-10-14', startMin: 840, endMin: 900, category: 'party' }],
        updates: [{ id: 'move', startMin: 700, endMin: 760, title: 'Moved' }],
        deletes: ['gone'],
      }),
    );
    const proposed = store.getState().blocks.find((b) => b.id === (staged.blockIds as string[])[0]);
    expect(proposed).toMatchObject({ title: '写周报', status: 'proposed', category: 'focus', startMin: 840 });
    expect(confirmProposal(store, staged.id, '2026-10-13')).toBeUndefined();
    const { blocks, proposals } = store.getState();
    expect(blocks.map((b) => [b.title, b.status, b.startMin])).toEqual([
      ['keep', 'confirmed', 600],
      ['Moved', 'confirmed', 700],
      ['写周报', 'confirmed', 840],
    ]);
    expect(proposals[staged.id].status).toBe('accepted');
    expect(confirmProposal(store, staged.id, '2026-10-13')).toBeUndefined();
    expect(store.getState().blocks).toHaveLength(3);
  });

  it.each([
    ['an unknown block', { updates: [{ id: 'nope', title: 'x' }] }, 'PROPOSAL_TARGET_UNREAD'],
    ['an outside event', { deletes: ['remote'] }, 'PROPOSAL_READONLY_TARGET'],
    [
      'a block both edited and deleted',
      { updates: [{ id: 'mine', title: 'x' }], deletes: ['mine'] },
      'PROPOSAL_CONFLICT',
    ],
    [
      'a broken repeat',
      { blocks: [{ title: 'a', date: '2026-10-13', startMin: 0, endMin: 30, repeat: 'hourly' }] },
      'REPEAT_INVALID',
    ],
  ])('refuse %s before staging', (_name, over, code) => {
    const store = storeWith([block('mine'), block('remote', { calendarProvider: 'google', remoteEventId: 'e1' })]);
    expect(() => stageProposal(store, 'm1', proposal(over))).toThrow(code);
    expect(Object.keys(store.getState().proposals)).toEqual([]);
  });

  it('refuse on confirm when a block it edits went away meanwhile, and keep the reason', () => {
    const store = storeWith([block('move')]);
    const staged = stageProposal(store, 'm1', proposal({ updates: [{ id: 'move', title: 'x' }] }));
    store.setState({ blocks: [] });
    expect(confirmProposal(store, staged.id, '2026-10-13')).toBe('PROPOSAL_TARGET_UNREAD');
    expect(store.getState().proposals[staged.id]).toMatchObject({ status: 'pending', error: 'PROPOSAL_TARGET_UNREAD' });
  });

  it('discard a pending proposal together with its proposed blocks', () => {
    const store = storeWith([block('keep')]);
    const staged = stageProposal(
      store,
      'm1',
      proposal({ blocks: [{ title: 'a', date: '2026-10-13', startMin: 0, endMin: 30 }] }),
    );
    discardProposal(store, staged.id);
    expect(store.getState().blocks.map((b) => b.id)).toEqual(['keep']);
    expect(store.getState().proposals[staged.id].status).toBe('discarded');
  });
});
