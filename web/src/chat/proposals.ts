// The changes an assistant proposes during a turn: staged on the reply (new
// blocks shown as proposed) and written only when confirmed, by the person or
// by their approval setting (autoConfirm.ts decides which).
import { proposalBaselines, proposalBlockChecks } from '../agent/calendarAudit';
import { recordOperationChanges } from '../agent/proposalOperation';
import { repeatRule } from '../calendar/blocks/localRepeats';
import { newRecordId } from '../workspace/ids';
import { workspaceChanges } from '../workspace/itemChanges';
import { itemSetOf, type ItemSet } from '../workspace/itemSet';
import { PROJECT_COLORS, createProposalApplier, parseProposalChanges } from '../workspace/proposalChanges';
import { isPlainObject, type Block, type Proposal } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';

export const CATEGORIES = ['focus', 'meeting', 'life', 'admin'] as const;
const WORKSPACE_LISTS = ['tasks', 'taskUpdates', 'projects', 'projectUpdates', 'notes', 'noteUpdates'] as const;
const MOST_RECURRING_DELETES = 24;

export const PROPOSAL_TOO_LARGE = 'PROPOSAL_TOO_LARGE';
export const REPEAT_INVALID = 'REPEAT_INVALID';
export const PROPOSAL_TARGET_UNREAD = 'PROPOSAL_TARGET_UNREAD';
export const PROPOSAL_READONLY_TARGET = 'PROPOSAL_READONLY_TARGET';
export const PROPOSAL_CONFLICT = 'PROPOSAL_CONFLICT';

export class ProposalCheckError extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = 'ProposalCheckError';
  }
}

export interface BlockProposal {
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  category?: string;
  repeat?: unknown;
}

export interface BlockUpdate {
  id: string;
  title?: string;
  date?: string;
  endDate?: string;
  startMin?: number;
  endMin?: number;
  category?: string;
}

export interface AgentProposal {
  sequence?: number;
  summary: string;
  blocks: BlockProposal[];
  updates: BlockUpdate[];
  deletes: string[];
  recurringDeletes: { id: string; scope: string }[];
  workspace: Record<string, unknown[]>;
}

const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** Reads a "proposal" event's proposal; the workspace lists may stand nested or at the top. */
export function agentProposalOf(value: unknown): AgentProposal | undefined {
  if (!isPlainObject(value)) return undefined;
  const nested = isPlainObject(value.workspace) ? value.workspace : value;
  const workspace: Record<string, unknown[]> = {};
  for (const key of WORKSPACE_LISTS) if (listOf(nested[key]).length > 0) workspace[key] = listOf(nested[key]);
  return {
    ...(typeof value.sequence === 'number' && Number.isInteger(value.sequence) ? { sequence: value.sequence } : {}),
    summary: typeof value.summary === 'string' ? value.summary : '',
    blocks: listOf(value.blocks).filter(isPlainObject) as unknown as BlockProposal[],
    updates: listOf(value.updates).filter(isPlainObject) as unknown as BlockUpdate[],
    deletes: listOf(value.deletes).filter((id): id is string => typeof id === 'string'),
    recurringDeletes: listOf(value.recurringDeletes).filter(
      isPlainObject,
    ) as unknown as AgentProposal['recurringDeletes'],
    workspace,
  };
}

/** A block that lives in an outside calendar; the chat writes only the workspace's own blocks. */
const isRemote = (block: Block) =>
  Boolean(block.calendarProvider) || Boolean(block.remoteEventId) || Boolean(block.remoteCreateId);

function targetOf(blocks: readonly Block[], id: string): Block {
  const block = blocks.find((b) => b.id === id && b.status === 'confirmed');
  if (!block) throw new ProposalCheckError(PROPOSAL_TARGET_UNREAD);
  if (isRemote(block)) throw new ProposalCheckError(PROPOSAL_READONLY_TARGET);
  return block;
}

const reducedUpdate = (update: BlockUpdate): BlockUpdate => {
  const kept: BlockUpdate = { id: update.id };
  // Run events write the fields an edit leaves alone as null.
  for (const key of ['title', 'date', 'endDate', 'startMin', 'endMin', 'category'] as const)
    if (update[key] !== undefined && update[key] !== null)
      (kept as unknown as Record<string, unknown>)[key] = update[key];
  return kept;
};

const taskUpdateIds = (workspace: Record<string, unknown[]>): string[] =>
  listOf(workspace.taskUpdates).flatMap((update) =>
    isPlainObject(update) && typeof update.id === 'string' ? [update.id] : [],
  );

/**
 * Stages a proposal on an assistant reply: checks it against the workspace,
 * adds its new blocks as proposed, and records it pending. Throws a
 * ProposalCheckError with the check's code when it cannot be staged.
 */
export function stageProposal(store: WorkspaceStore, messageId: string, proposal: AgentProposal): Proposal {
  const state = store.getState();
  const lists = [proposal.blocks, proposal.updates, proposal.deletes, ...Object.values(proposal.workspace)];
  if (lists.some((list) => list.length > 24) || proposal.recurringDeletes.length > MOST_RECURRING_DELETES)
    throw new ProposalCheckError(PROPOSAL_TOO_LARGE);
  // Series cancellations need the calendar's series edits; the chat does not stage them.
  if (proposal.recurringDeletes.length > 0) throw new ProposalCheckError(REPEAT_INVALID);
  const updates = proposal.updates.map(reducedUpdate);
  const targets = [...updates.map((u) => u.id), ...proposal.deletes];
  if (new Set(targets).size !== targets.length) throw new ProposalCheckError(PROPOSAL_CONFLICT);
  for (const id of targets) targetOf(state.blocks, id);
  for (const change of Object.entries(proposal.workspace))
    if (!parseProposalChanges({ [change[0]]: change[1] })) throw new ProposalCheckError(PROPOSAL_CONFLICT);

  const made: Block[] = proposal.blocks.map((b) => {
    if (b.repeat !== undefined && repeatRule(b.repeat, b.date) === null) throw new ProposalCheckError(REPEAT_INVALID);
    const block: Block = {
      id: newRecordId('block'),
      title: b.title,
      date: b.date,
      startMin: b.startMin,
      endMin: b.endMin,
      category: (CATEGORIES as readonly string[]).includes(b.category ?? '') ? (b.category as string) : 'focus',
      status: 'proposed',
    };
    if (b.repeat !== undefined) block.repeat = b.repeat;
    return block;
  });
  const record: Proposal = {
    id: newRecordId('proposal'),
    messageId,
    blockIds: made.map((b) => b.id),
    included: Object.fromEntries(made.map((b) => [b.id, true])),
    status: 'pending',
    summary: proposal.summary,
    updates,
    deletes: proposal.deletes,
    workspace: proposal.workspace,
    createdAt: Date.now(),
    ...proposalBaselines(state, targets, taskUpdateIds(proposal.workspace)),
  };
  store.setState((s) => ({
    blocks: [...s.blocks, ...made],
    proposals: { ...s.proposals, [record.id]: record },
  }));
  return record;
}

const updatesOf = (proposal: Proposal) => listOf(proposal.updates) as BlockUpdate[];
const deletesOf = (proposal: Proposal) => listOf(proposal.deletes) as string[];
const workspaceOf = (proposal: Proposal) =>
  (isPlainObject(proposal.workspace) ? proposal.workspace : {}) as Record<string, unknown[]>;

function withUpdate(block: Block, update: BlockUpdate): Block {
  const next: Block = { ...block };
  if (update.title !== undefined) next.title = update.title;
  if (update.date !== undefined) next.date = update.date;
  if (update.startMin !== undefined) next.startMin = update.startMin;
  if (update.endMin !== undefined) next.endMin = update.endMin;
  if (update.category !== undefined && (CATEGORIES as readonly string[]).includes(update.category))
    next.category = update.category;
  return next;
}

function setProposal(store: WorkspaceStore, id: string, change: Partial<Proposal>) {
  store.setState((s) => {
    const current = s.proposals[id];
    return current ? { proposals: { ...s.proposals, [id]: { ...current, ...change } } } : {};
  });
}

/**
 * Writes a pending proposal: its blocks become confirmed, its edits and
 * deletions are made on the blocks they name (refused when one of them changed
 * hands meanwhile), its workspace changes are applied. Returns the failure's
 * code, which also stays on the proposal, or nothing on success.
 */
export function confirmProposal(store: WorkspaceStore, id: string, today: string): string | undefined {
  const state = store.getState();
  const proposal = state.proposals[id];
  if (!proposal || proposal.status !== 'pending') return undefined;
  try {
    const included = isPlainObject(proposal.included) ? proposal.included : {};
    const made = new Set(listOf(proposal.blockIds) as string[]);
    const checks = proposalBlockChecks(store);
    checks.workspace(proposal);
    for (const update of updatesOf(proposal)) targetOf(state.blocks, update.id);
    for (const target of deletesOf(proposal)) targetOf(state.blocks, target);
    checks.baseline(proposal);
    checks.taskBaseline(proposal);
    const removed = new Set(deletesOf(proposal));
    const updates = new Map(updatesOf(proposal).map((u) => [u.id, u]));
    let blocks = state.blocks.flatMap((block) => {
      if (made.has(block.id)) return included[block.id] === false ? [] : [{ ...block, status: 'confirmed' }];
      if (removed.has(block.id)) return [];
      const update = updates.get(block.id);
      return [update ? withUpdate(block, update) : block];
    });
    let items: ItemSet = { ...state, blocks };
    const applier = createProposalApplier({
      now: () => Date.now(),
      id: () => newRecordId('item'),
      projectColors: PROJECT_COLORS,
      noteEditContext: { untitledTitle: '', updatedAt: () => new Date().toISOString() },
    });
    for (const [key, list] of Object.entries(workspaceOf(proposal))) {
      const change = parseProposalChanges({ [key]: list });
      if (!change) throw new ProposalCheckError(PROPOSAL_CONFLICT);
      items = { ...items, ...applier.applyWorkspace(items, change, today) };
    }
    blocks = items.blocks;
    const tasks = items.tasks.map((task) =>
      task.blockId && removed.has(task.blockId) ? (({ blockId: _dropped, ...rest }) => rest)(task) : task,
    );
    const after: ItemSet = { ...items, blocks, tasks };
    checks.editor(after);
    // The proposed blocks count as created by the confirmation, so undoing it takes them away.
    const changes = workspaceChanges(
      itemSetOf({ ...state, blocks: state.blocks.filter((b) => !made.has(b.id)) }),
      after,
    );
    store.setState((s) => ({
      blocks,
      tasks,
      projects: items.projects,
      notes: items.notes,
      proposals: {
        ...s.proposals,
        [id]: { ...proposal, status: 'accepted', error: undefined, acceptedAt: Date.now() },
      },
    }));
    recordOperationChanges(store, id, changes);
    return undefined;
  } catch (error) {
    const code = error instanceof ProposalCheckError ? error.code : error instanceof Error ? error.message : 'FAILED';
    setProposal(store, id, { error: code });
    return code;
  }
}

/** Drops a pending proposal and the blocks it would have added. */
export function discardProposal(store: WorkspaceStore, id: string): void {
  const proposal = store.getState().proposals[id];
  if (!proposal || proposal.status !== 'pending') return;
  const made = new Set(listOf(proposal.blockIds) as string[]);
  store.setState((s) => ({
    blocks: s.blocks.filter((block) => !made.has(block.id)),
    proposals: { ...s.proposals, [id]: { ...proposal, status: 'discarded' } },
  }));
}
