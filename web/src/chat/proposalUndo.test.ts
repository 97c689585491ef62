// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import {
  OPERATION_APPLIED,
  beginOperationWrites,
  proposalOperation,
  setOperationStatus,
} from '../agent/proposalOperation';
import { createCalendarClient } from '../calendar/client';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { beginItemEdit } from '../workspace/itemEdits';
import type { Block } from '../workspace/records';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore, type WorkspaceStore } from '../workspace/store';
import { undoProposal } from './proposalUndo';
import { confirmProposal, stageProposal } from './proposals';
import { turnHistory } from './turn';
import type { ChatMessage } from './threads';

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

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.uninstall();
  shell = undefined;
});

/** A confirmed suggestion that moved one block and added another; `audited` adds a calendar write under its id. */
function confirmed(audited: boolean) {
  const store = createWorkspaceStore({ ...defaultWorkspaceState(), owner: 'ws-1', blocks: [block('move')] });
  const proposal = stageProposal(store, 'm1', {
    summary: 'plan',
    blocks: [{ title: 'New', date: TODAY, startMin: 900, endMin: 960 }],
    updates: [{ id: 'move', startMin: 700, endMin: 760 }],
    deletes: [],
    recurringDeletes: [],
    workspace: {},
  });
  const original = store.getState().blocks.filter((b) => b.status === 'confirmed');
  expect(confirmProposal(store, proposal.id, TODAY)).toBeUndefined();
  if (audited) {
    beginOperationWrites(store, proposal.id, proposal.id);
    setOperationStatus(store, proposal.id, OPERATION_APPLIED);
  }
  return { store, id: proposal.id, original };
}

/** The calendar undo through the real command client, answered by the shell. */
function calendarUndo(answer: { resolve: unknown } | { reject: unknown }) {
  shell = installFakeShell();
  shell.handle('ai_calendar_undo', () => answer);
  return { undoCalendarChanges: (ids: string[]) => createCalendarClient().undoAiChanges(ids) };
}

const undoCalls = () => shell?.calls.filter((call) => call.cmd === 'ai_calendar_undo').map((call) => call.args);
const blocksOf = (store: WorkspaceStore) => store.getState().blocks.map((b) => [b.id, b.startMin]);

describe('undoing a suggestion from its card', () => {
  it('reverts its calendar writes through the audited undo, then its local changes', async () => {
    const { store, id, original } = confirmed(true);
    expect(await undoProposal(store, id, calendarUndo({ resolve: null }))).toBeUndefined();
    expect(undoCalls()).toEqual([{ auditIds: [id] }]);
    expect(blocksOf(store)).toEqual(original.map((b) => [b.id, b.startMin]));
    expect(proposalOperation(store, id)).toMatchObject({ status: 'undone', error: undefined });
    // A second click finds nothing left to undo and sends nothing.
    expect(await undoProposal(store, id, calendarUndo({ resolve: null }))).toBeUndefined();
    expect(undoCalls()).toEqual([]);
  });

  it('keeps everything when the calendar undo fails, and tries again on the next click', async () => {
    const { store, id } = confirmed(true);
    const before = store.getState().blocks;
    const failure = '撤回尚未确认，请重试';
    expect(await undoProposal(store, id, calendarUndo({ reject: failure }))).toBe(failure);
    expect(store.getState().blocks).toBe(before);
    expect(proposalOperation(store, id)).toMatchObject({ status: 'applied', error: failure });
    expect(await undoProposal(store, id, calendarUndo({ resolve: null }))).toBeUndefined();
    expect(proposalOperation(store, id)?.status).toBe('undone');
  });

  it.each([
    {
      name: 'an item it changed was edited afterwards',
      meanwhile: (store: WorkspaceStore) =>
        store.setState((s) => ({ blocks: s.blocks.map((b) => (b.id === 'move' ? { ...b, title: 'Edited' } : b)) })),
      code: 'UNDO_CONFLICT',
    },
    {
      name: 'an editor holds the time it would put back',
      meanwhile: (store: WorkspaceStore) => beginItemEdit(store, 'blocks', 'move', ['startMin']),
      code: 'CALENDAR_EDIT_IN_PROGRESS',
    },
  ])('is refused before any calendar is touched when $name', async ({ meanwhile, code }) => {
    const { store, id } = confirmed(true);
    meanwhile(store);
    const before = store.getState().blocks;
    expect(await undoProposal(store, id, calendarUndo({ resolve: null }))).toBe(code);
    expect(undoCalls()).toEqual([]);
    expect(store.getState().blocks).toBe(before);
    expect(proposalOperation(store, id)).toMatchObject({ status: 'applied', error: code });
  });

  it('undoes a local-only suggestion without the calendar undo', async () => {
    const { store, id, original } = confirmed(false);
    expect(await undoProposal(store, id, calendarUndo({ reject: 'not called' }))).toBeUndefined();
    expect(undoCalls()).toEqual([]);
    expect(blocksOf(store)).toEqual(original.map((b) => [b.id, b.startMin]));
  });

  it('tells the next turn that the suggestion was undone, or that it wrote nothing', () => {
    const { store, id } = confirmed(false);
    const messages: ChatMessage[] = [
      { id: 'u1', role: 'user', text: 'plan it' } as ChatMessage,
      { id: 'm1', role: 'assistant', text: 'Planned.', proposalId: id } as ChatMessage,
      { id: 'u2', role: 'user', text: 'next' } as ChatMessage,
    ];
    const history = () =>
      turnHistory(messages, 'u2', store.getState().proposals, 'en', store.getState().aiOperations)[1].text;
    expect(history()).toBe('Planned.\n[Proposal status: Accepted]');
    setOperationStatus(store, id, 'undone');
    expect(history()).toBe('Planned.\n[Proposal status: Undone, no longer applied]');
    store.setState((s) => ({
      aiOperations: s.aiOperations.map((op) => ({ ...op, status: 'applied', changes: [] })),
    }));
    expect(history()).toBe('Planned.\n[Proposal status: No changes were written.]');
  });
});
