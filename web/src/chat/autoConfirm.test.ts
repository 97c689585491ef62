import { describe, expect, it } from 'vitest';
import type { AgentApprovalMode } from '../workspace/document';
import type { Block, Proposal } from '../workspace/records';
import { proposalChangeFacts, shouldAutoConfirm, type ProposalChangeFacts } from './autoConfirm';

const LOCAL: ProposalChangeFacts = { deletes: false, changesNoteBody: false, touchesRemote: false };
const pending = { status: 'pending', generating: false };

describe('confirming a proposal without the click', () => {
  // The in-app agent's runs carry "full"; only the user's setting counts here.
  const table: [AgentApprovalMode, string, Partial<ProposalChangeFacts>, boolean][] = [
    ['request', 'zarp-durable', {}, false],
    ['request', 'claude', {}, false],
    ['auto', 'zarp-durable', {}, true],
    ['auto', 'zarp-durable', { deletes: true }, false],
    ['auto', 'zarp-durable', { changesNoteBody: true }, false],
    ['auto', 'zarp-durable', { touchesRemote: true }, false],
    ['full', 'zarp-durable', { deletes: true, touchesRemote: true, changesNoteBody: true }, true],
    ['full', 'codex', { deletes: true }, true],
    ['full', 'qwen', { deletes: true }, false],
    ['full', 'copilot', {}, true],
    ['full', 'zarp-managed', {}, false],
    ['full', 'some-other-agent', {}, false],
  ];
  it.each(table)('%s for %s with %o: %s', (approvalMode, agentId, facts, expected) => {
    expect(
      shouldAutoConfirm({ approvalMode, agentId, chatMode: 'agent', proposal: pending, facts: { ...LOCAL, ...facts } }),
    ).toBe(expected);
  });

  it('never confirms outside agent mode, or a proposal that is not a clean pending one', () => {
    const base = { approvalMode: 'full' as const, agentId: 'zarp-durable', chatMode: 'agent', facts: LOCAL };
    expect(shouldAutoConfirm({ ...base, chatMode: 'plan', proposal: pending })).toBe(false);
    expect(shouldAutoConfirm({ ...base, proposal: { ...pending, generating: true } })).toBe(false);
    expect(shouldAutoConfirm({ ...base, proposal: { ...pending, error: 'Write failed' } })).toBe(false);
    expect(shouldAutoConfirm({ ...base, proposal: { status: 'accepted', generating: false } })).toBe(false);
  });
});

describe('what a stored proposal changes', () => {
  const items = [
    { id: 'b1', source: 'timebox' },
    { id: 'b2', source: 'timebox', calendarId: 'cal', eventId: 'evt' },
    { id: 'e1', source: 'external', calendarId: 'cal', eventId: 'evt' },
  ];
  const local = { id: 'new-1', title: 'Write', date: '2026-12-18', startMin: 600, endMin: 660, status: 'proposed' };
  const blocks = [local, { ...local, id: 'new-2', calendarProvider: 'google', calendarId: 'cal' }] as Block[];
  // The record as stageProposal keeps it; each case adds what its proposal holds.
  const stored = (fields: Partial<Proposal>): Proposal => ({
    id: 'p1',
    messageId: 'm1',
    blockIds: [],
    included: {},
    status: 'pending',
    summary: '',
    updates: [],
    deletes: [],
    workspace: {},
    ...fields,
  });
  it.each<[string, Partial<Proposal>, Partial<ProposalChangeFacts>]>([
    ['a new local block', { blockIds: ['new-1'] }, {}],
    ['a new block for a calendar', { blockIds: ['new-1', 'new-2'] }, { touchesRemote: true }],
    ['a local block moved', { updates: [{ id: 'b1', startMin: 600 }] }, {}],
    ['a synced block moved', { updates: [{ id: 'b2', startMin: 600 }] }, { touchesRemote: true }],
    ['an external event moved', { updates: [{ id: 'e1' }] }, { touchesRemote: true }],
    ['an update of an unread item', { updates: [{ id: 'zz' }] }, { touchesRemote: true }],
    ['a local delete', { deletes: ['b1'] }, { deletes: true }],
    [
      'a whole series deleted',
      { seriesDeletes: [{ seriesId: 'b1', date: '2026-12-17', scope: 'all' }] },
      { deletes: true },
    ],
    [
      'one occurrence deleted',
      { seriesDeletes: [{ seriesId: 'b1', date: '2026-12-24', scope: 'this' }] },
      { deletes: true },
    ],
    [
      'an outside event deleted',
      { deletes: ['e1'], remoteTargets: { e1: {} } },
      { deletes: true, touchesRemote: true },
    ],
    ['a note title only', { workspace: { noteUpdates: [{ id: 'n', title: 'T' }] } }, {}],
    ['a note body', { workspace: { noteUpdates: [{ id: 'n', body: 'new' }] } }, { changesNoteBody: true }],
    ['a note append', { workspace: { noteUpdates: [{ id: 'n', append: 'more' }] } }, { changesNoteBody: true }],
  ])('%s', (_name, fields, expected) => {
    expect(proposalChangeFacts(stored(fields), items, blocks)).toEqual({ ...LOCAL, ...expected });
  });
});
