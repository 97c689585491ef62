import { describe, expect, it } from 'vitest';
import { confirmProposal, stageProposal, type AgentProposal } from '../chat/proposals';
import { proposalFailureText } from '../chat/texts';
import { translateFailure } from '../calendar/controller';
import { blockRig, writable } from '../calendar/blocks/testing';
import type { TimeBlock } from '../calendar/blocks/timeBlock';
import { calendarText } from '../calendar/texts';
import { beginTaskEdit } from '../workspace/editRegistry';
import { EditInProgress } from '../workspace/editGuards';
import { CLOUD_STALE_ACCOUNT } from '../workspace/failures';
import { UndoConflict } from '../workspace/itemChanges';
import { beginItemEdit } from '../workspace/itemEdits';
import type { Block, Task } from '../workspace/records';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore, type WorkspaceStore } from '../workspace/store';
import { AuditRequestError, proposalBaselines } from './calendarAudit';
import { proposalOperation, recordOperationChanges, undoProposalOperation } from './proposalOperation';

const TODAY = '2026-10-13';

const block = (id: string, over: Partial<Block> = {}): Block => ({
  id,
  title: id,
  date: TODAY,
  startMin: 600,
  endMin: 660,
  category: 'focus',
  status: 'confirmed',
  ...over,
});
const task = (id: string, over: Partial<Task> = {}) => ({ id, title: id, ...over }) as Task;

const plan = (over: Partial<AgentProposal> = {}): AgentProposal => ({
  summary: 'plan',
  blocks: [],
  updates: [],
  deletes: [],
  recurringDeletes: [],
  workspace: {},
  ...over,
});

/** A workspace with a block linked to a task, a second task, and a staged suggestion that touches all three. */
function staged() {
  const store = createWorkspaceStore({
    ...defaultWorkspaceState(),
    owner: 'ws-1',
    blocks: [block('move', { taskId: 't1' }), block('other')],
    tasks: [task('t1', { blockId: 'move' }), task('t2')],
  });
  const proposal = stageProposal(
    store,
    'm1',
    plan({
      blocks: [{ title: 'New', date: TODAY, startMin: 900, endMin: 960 }],
      updates: [{ id: 'move', startMin: 700, endMin: 760 }],
      workspace: { taskUpdates: [{ id: 't2', title: 'Renamed' }] },
    }),
  );
  return { store, proposal };
}

const setBlock = (store: WorkspaceStore, id: string, change: Partial<Block>) =>
  store.setState((s) => ({ blocks: s.blocks.map((b) => (b.id === id ? { ...b, ...change } : b)) }));
const setTask = (store: WorkspaceStore, id: string, change: Partial<Task>) =>
  store.setState((s) => ({ tasks: s.tasks.map((t) => (t.id === id ? { ...t, ...change } : t)) }));

describe('confirming a suggestion checks what it was made against', () => {
  const cases: { name: string; meanwhile: (store: WorkspaceStore) => void; code?: string }[] = [
    { name: 'nothing changed', meanwhile: () => undefined },
    {
      name: 'only the write bookkeeping of an edited block changed',
      meanwhile: (store) => setBlock(store, 'move', { remoteSync: 'synced', remoteWrittenAt: 5 }),
    },
    {
      name: 'an editor holds a field of the edited block the suggestion leaves alone',
      meanwhile: (store) => beginItemEdit(store, 'blocks', 'move', ['title']),
    },
    {
      name: 'the edited block was retitled',
      meanwhile: (store) => setBlock(store, 'move', { title: 'Mine now' }),
      code: 'PROPOSAL_CONFLICT',
    },
    {
      name: 'the task linked to the edited block was changed',
      meanwhile: (store) => setTask(store, 't1', { title: 'Edited' }),
      code: 'PROPOSAL_CONFLICT',
    },
    {
      name: 'the task the suggestion renames was deleted',
      meanwhile: (store) => store.setState((s) => ({ tasks: s.tasks.filter((t) => t.id !== 't2') })),
      code: 'EDIT_MISSING',
    },
    {
      name: 'the page now holds another workspace',
      meanwhile: (store) => store.setState({ owner: 'ws-2' }),
      code: CLOUD_STALE_ACCOUNT,
    },
    {
      name: 'an editor holds the time the suggestion moves',
      meanwhile: (store) => beginItemEdit(store, 'blocks', 'move', ['startMin']),
      code: 'CALENDAR_EDIT_IN_PROGRESS',
    },
    {
      name: 'a task editor holds the title the suggestion renames',
      meanwhile: (store) => beginTaskEdit(store, 't2', ['title']),
      code: 'TASK_EDIT_IN_PROGRESS',
    },
  ];
  it.each(cases)('$name', ({ meanwhile, code }) => {
    const { store, proposal } = staged();
    meanwhile(store);
    const before = store.getState();
    expect(confirmProposal(store, proposal.id, TODAY)).toBe(code);
    if (code) {
      // A refusal writes nothing and leaves the suggestion pending with its reason.
      expect(store.getState().blocks).toBe(before.blocks);
      expect(store.getState().tasks).toBe(before.tasks);
      expect(store.getState().proposals[proposal.id]).toMatchObject({ status: 'pending', error: code });
      expect(proposalOperation(store, proposal.id)).toBeUndefined();
    } else {
      expect(store.getState().proposals[proposal.id].status).toBe('accepted');
    }
  });

  it('shows every refusal as a text, the editors’ in their own words', () => {
    for (const { code } of cases)
      if (code) for (const locale of ['en', 'zh'] as const) expect(proposalFailureText(code, locale)).not.toBe(code);
    expect(proposalFailureText('CALENDAR_EDIT_IN_PROGRESS', 'zh')).toBe(
      '日程内容正在编辑，请完成或取消编辑后再确认或撤销。',
    );
    expect(proposalFailureText('TASK_EDIT_IN_PROGRESS', 'zh')).toBe(
      '任务内容正在编辑，请完成或取消编辑后再确认或撤销。',
    );
  });
});

describe('undoing a confirmed suggestion', () => {
  it('reverts the edit, the new block and the task change together', () => {
    const { store, proposal } = staged();
    const made = (proposal.blockIds as string[])[0];
    const original = store.getState();
    expect(confirmProposal(store, proposal.id, TODAY)).toBeUndefined();
    expect(store.getState().tasks.find((t) => t.id === 't2')?.title).toBe('Renamed');
    undoProposalOperation(store, proposal.id);
    const after = store.getState();
    expect(after.blocks).toEqual(original.blocks.filter((b) => b.id !== made));
    expect(after.tasks).toEqual(original.tasks);
    expect(proposalOperation(store, proposal.id)?.status).toBe('undone');
  });

  it('refuses when an item moved on since, and reverts nothing', () => {
    const { store, proposal } = staged();
    confirmProposal(store, proposal.id, TODAY);
    setBlock(store, 'move', { title: 'Edited after' });
    const before = store.getState();
    expect(() => undoProposalOperation(store, proposal.id)).toThrow(UndoConflict);
    expect(store.getState().blocks).toBe(before.blocks);
    expect(proposalOperation(store, proposal.id)?.status).toBe('applied');
  });
});

const GOOGLE = writable('me@example.com', 'work');
const bound = (fields: Partial<TimeBlock> = {}): TimeBlock => ({
  id: 'b1',
  title: 'Review',
  date: '2026-05-04',
  startMin: 540,
  endMin: 600,
  category: 'focus',
  status: 'confirmed',
  calendarProvider: 'google',
  calendarId: 'work',
  remoteAccount: 'me@example.com',
  remoteCreateId: 'mark0',
  remoteEventId: 'e1',
  remoteSync: 'synced',
  ...fields,
});
const formOf = (b: TimeBlock, change: Partial<TimeBlock> = {}) => ({
  title: b.title,
  date: b.date,
  startMin: b.startMin,
  endMin: b.endMin,
  category: b.category,
  calendarProvider: b.calendarProvider,
  calendarId: b.calendarId,
  ...change,
});

/** A calendar write rig holding a suggestion "p1" that moves the bound block b1 to 10:00–11:00. */
function applyingRig() {
  const rig = blockRig({ blocks: [bound()], connections: { google: GOOGLE } });
  rig.store.setState((s) => ({
    owner: 'ws-1',
    tasks: [task('t9')],
    proposals: {
      p1: {
        id: 'p1',
        messageId: 'm1',
        blockIds: [],
        included: {},
        status: 'applying',
        summary: '',
        updates: [{ id: 'b1', startMin: 600, endMin: 660 }],
        deletes: [],
        workspace: {},
        ...proposalBaselines({ ...s, owner: 'ws-1' }, ['b1'], []),
      },
    },
  }));
  const write = (change: Partial<TimeBlock> = { startMin: 600, endMin: 660 }) =>
    rig.save.saveTaskCalendarBlock(formOf(bound(), change), 'b1', { auditId: 'p1', approvedProposalId: 'p1' });
  return { rig, write };
}

async function failureOf(promise: Promise<unknown>): Promise<unknown> {
  try {
    await promise;
  } catch (error) {
    return error;
  }
  throw new Error('the write was not refused');
}

describe('an audited calendar write for a suggestion', () => {
  const cases: {
    name: string;
    meanwhile?: (store: WorkspaceStore) => void;
    change?: Partial<TimeBlock>;
    refused: (error: unknown) => boolean;
    shown: string;
  }[] = [
    {
      name: 'the block was edited after the suggestion was made',
      meanwhile: (store) => setBlock(store, 'b1', { title: 'Retitled' }),
      refused: (e) => e instanceof AuditRequestError && e.code === 'PROPOSAL_CONFLICT' && e.title === 'Retitled',
      shown: calendarText('proposal_conflict', { title: 'Retitled' }),
    },
    {
      name: 'the write carries another time than the suggestion gives',
      change: { startMin: 630, endMin: 690 },
      refused: (e) => e instanceof AuditRequestError && e.code === 'PROPOSAL_CONFLICT',
      shown: calendarText('proposal_conflict', { title: 'Review' }),
    },
    {
      name: 'an editor holds the block’s time',
      meanwhile: (store) => beginItemEdit(store, 'blocks', 'b1', ['endMin']),
      refused: (e) => e instanceof EditInProgress && e.code === 'CALENDAR_EDIT_IN_PROGRESS',
      shown: calendarText('editing_in_progress'),
    },
    {
      name: 'the page now holds another workspace',
      meanwhile: (store) => store.setState({ owner: 'ws-2' }),
      refused: (e) => e instanceof Error && e.message === CLOUD_STALE_ACCOUNT,
      shown: calendarText('workspace_changed'),
    },
  ];
  it.each(cases)('is refused before anything is sent when $name', async ({ meanwhile, change, refused, shown }) => {
    const { rig, write } = applyingRig();
    meanwhile?.(rig.store);
    const before = rig.store.getState().blocks;
    const error = await failureOf(write(change));
    expect(refused(error)).toBe(true);
    expect(translateFailure(error)).toBe(shown);
    expect(rig.commands).toEqual([]);
    expect(rig.store.getState().blocks).toBe(before);
  });

  it('records its local change in the suggestion’s operation, so undo reverts it with the rest', async () => {
    const { rig, write } = applyingRig();
    const original = rig.store.getState();
    // What the confirmation itself changed, recorded first.
    rig.store.setState((s) => ({ tasks: s.tasks.map((t) => ({ ...t, title: 'Planned' })) }));
    recordOperationChanges(rig.store, 'p1', [
      { kind: 'tasks', id: 't9', before: original.tasks[0], after: rig.store.getState().tasks[0] },
    ]);
    await write();
    expect(rig.commands.map((c) => [c.name, c.args.auditId])).toEqual([['save', 'p1']]);
    expect(rig.block('b1')).toMatchObject({ startMin: 600, endMin: 660, remoteSync: 'synced' });
    const changes = proposalOperation(rig.store, 'p1')?.changes as { kind: string; id: string }[];
    expect(changes.map((c) => [c.kind, c.id])).toEqual([
      ['tasks', 't9'],
      ['blocks', 'b1'],
    ]);
    undoProposalOperation(rig.store, 'p1');
    expect(rig.store.getState().blocks).toEqual(original.blocks);
    expect(rig.store.getState().tasks).toEqual(original.tasks);
  });

  it('records the local change of a write that failed too', async () => {
    const { rig, write } = applyingRig();
    rig.failWith(new Error('Google 日历写入失败（HTTP 500）'));
    await failureOf(write());
    expect(rig.block('b1')).toMatchObject({ startMin: 600, remoteSync: 'error' });
    undoProposalOperation(rig.store, 'p1');
    expect(rig.block('b1')).toEqual(bound());
  });
});
