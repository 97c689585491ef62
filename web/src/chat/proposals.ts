// The changes an assistant proposes during a turn: staged on the reply (new
// blocks shown as proposed) and written only when confirmed, by the person or
// by their approval setting (autoConfirm.ts decides which).
import { AuditRequestError, proposalBaselines, proposalBlockChecks } from '../agent/calendarAudit';
import { recordOperationChanges } from '../agent/proposalOperation';
import { parseOccurrenceId, removeFromSeries, repeatRule } from '../calendar/blocks/localRepeats';
import type { TimeBlock } from '../calendar/blocks/timeBlock';
import type { ExternalEvent } from '../calendar/types';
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

/**
 * A block bound to an outside calendar: the chat does not write it; its
 * event, when the turn read it, is the target instead.
 */
const isRemote = (block: Block) =>
  Boolean(block.calendarProvider) || Boolean(block.remoteEventId) || Boolean(block.remoteCreateId);

function targetOf(blocks: readonly Block[], id: string): Block {
  const block = blocks.find((b) => b.id === id && b.status === 'confirmed');
  if (!block) throw new ProposalCheckError(PROPOSAL_TARGET_UNREAD);
  if (isRemote(block)) throw new ProposalCheckError(PROPOSAL_READONLY_TARGET);
  return block;
}

/** What the turn read that a proposal may name besides the workspace's own blocks. */
export interface TurnTargets {
  /** The schedule items the turn sent (their `canUpdate`, `canDelete`, `canDeleteRecurring`). */
  items?: readonly Record<string, unknown>[];
  /** The outside calendars' events behind the turn's external items. */
  events?: readonly ExternalEvent[];
}

/** The turn's outside event an edit or delete names; refused when the turn may not change it. */
function remoteTargetOf(turn: TurnTargets, id: string, change: 'canUpdate' | 'canDelete'): ExternalEvent | undefined {
  const event = turn.events?.find((each) => each.id === id);
  if (!event) return undefined;
  const item = turn.items?.find((each) => each.id === id);
  if (item?.[change] !== true) throw new ProposalCheckError(PROPOSAL_READONLY_TARGET);
  return event;
}

const SERIES_SCOPES = ['this', 'following', 'all'] as const;
type SeriesScope = (typeof SERIES_SCOPES)[number];

export interface SeriesDelete {
  seriesId: string;
  date: string;
  scope: SeriesScope;
}

/**
 * A series deletion named by an occurrence the turn read (or by the series
 * itself, meaning its first date): the local repeating confirmed block and the
 * date it starts from.
 */
function seriesDeleteOf(
  blocks: readonly Block[],
  turn: TurnTargets,
  target: { id: string; scope: string },
): SeriesDelete {
  if (!(SERIES_SCOPES as readonly string[]).includes(target.scope)) throw new ProposalCheckError(REPEAT_INVALID);
  const item = turn.items?.find((each) => each.id === target.id);
  if (!item) throw new ProposalCheckError(PROPOSAL_TARGET_UNREAD);
  if (item.canDeleteRecurring !== true) throw new ProposalCheckError(PROPOSAL_READONLY_TARGET);
  const occurrence = parseOccurrenceId(target.id);
  const seriesId = occurrence?.seriesId ?? target.id;
  const series = blocks.find((b) => b.id === seriesId && b.status === 'confirmed');
  if (!series) throw new ProposalCheckError(PROPOSAL_TARGET_UNREAD);
  if (isRemote(series) || repeatRule(series.repeat, series.date) === null) throw new ProposalCheckError(REPEAT_INVALID);
  const date = occurrence?.date ?? series.date;
  const scope = target.scope as SeriesScope;
  // Checked now so that a scope the series cannot take is refused before it is shown.
  try {
    removeFromSeries(series as TimeBlock, date, scope);
  } catch {
    throw new ProposalCheckError(REPEAT_INVALID);
  }
  return { seriesId, date, scope };
}

const seriesDeletesOf = (proposal: Proposal): SeriesDelete[] =>
  listOf(proposal.seriesDeletes).filter(isPlainObject) as unknown as SeriesDelete[];

/** The outside events a proposal edits or deletes, by item id, as the turn read them. */
export const remoteTargetsOf = (proposal: Proposal): Record<string, ExternalEvent> =>
  (isPlainObject(proposal.remoteTargets) ? proposal.remoteTargets : {}) as Record<string, ExternalEvent>;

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
export function stageProposal(
  store: WorkspaceStore,
  messageId: string,
  proposal: AgentProposal,
  turn: TurnTargets = {},
): Proposal {
  const state = store.getState();
  const lists = [proposal.blocks, proposal.updates, proposal.deletes, ...Object.values(proposal.workspace)];
  if (lists.some((list) => list.length > 24) || proposal.recurringDeletes.length > MOST_RECURRING_DELETES)
    throw new ProposalCheckError(PROPOSAL_TOO_LARGE);
  const updates = proposal.updates.map(reducedUpdate);
  const targets = [...updates.map((u) => u.id), ...proposal.deletes];
  if (new Set(targets).size !== targets.length) throw new ProposalCheckError(PROPOSAL_CONFLICT);
  const remoteTargets: Record<string, ExternalEvent> = {};
  const localTargets: string[] = [];
  for (const [id, change] of [
    ...updates.map((u) => [u.id, 'canUpdate'] as const),
    ...proposal.deletes.map((id) => [id, 'canDelete'] as const),
  ]) {
    const event = remoteTargetOf(turn, id, change);
    if (event) remoteTargets[id] = event;
    else localTargets.push(targetOf(state.blocks, id).id);
  }
  const seriesDeletes = proposal.recurringDeletes.map((target) => seriesDeleteOf(state.blocks, turn, target));
  // A series is changed once, and not also edited or deleted by the same proposal.
  const seriesIds = seriesDeletes.map((each) => each.seriesId);
  if (new Set(seriesIds).size !== seriesIds.length || seriesIds.some((id) => targets.includes(id)))
    throw new ProposalCheckError(PROPOSAL_CONFLICT);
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
    ...(seriesDeletes.length > 0 ? { seriesDeletes } : {}),
    ...(Object.keys(remoteTargets).length > 0 ? { remoteTargets } : {}),
    ...proposalBaselines(state, [...localTargets, ...seriesIds], taskUpdateIds(proposal.workspace)),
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

export function setProposal(store: WorkspaceStore, id: string, change: Partial<Proposal>) {
  store.setState((s) => {
    const current = s.proposals[id];
    return current ? { proposals: { ...s.proposals, [id]: { ...current, ...change } } } : {};
  });
}

export const CALENDAR_WRITE_UNAVAILABLE = 'CALENDAR_WRITE_UNAVAILABLE';

export const failureCode = (error: unknown): string =>
  error instanceof ProposalCheckError || error instanceof AuditRequestError
    ? error.code
    : error instanceof Error
      ? error.message
      : typeof error === 'string'
        ? error
        : 'FAILED';

/**
 * Writes a pending proposal: its blocks become confirmed, its edits and
 * deletions are made on the blocks they name (refused when one of them changed
 * hands meanwhile), its workspace changes are applied. Returns the failure's
 * code, which also stays on the proposal, or nothing on success. A proposal
 * that changes outside events is confirmed by `confirmWithCalendar`
 * (proposalWrites.ts), which calls this for the rest once its writes stand.
 */
export function confirmProposal(
  store: WorkspaceStore,
  id: string,
  today: string,
  options: { afterCalendarWrites?: boolean } = {},
): string | undefined {
  const state = store.getState();
  const proposal = state.proposals[id];
  const expected = options.afterCalendarWrites ? 'applying' : 'pending';
  if (!proposal || proposal.status !== expected) return undefined;
  if (!options.afterCalendarWrites && Object.keys(remoteTargetsOf(proposal)).length > 0) {
    setProposal(store, id, { error: CALENDAR_WRITE_UNAVAILABLE });
    return CALENDAR_WRITE_UNAVAILABLE;
  }
  try {
    const { blocks, tasks, items, changes } = localOutcome(store, proposal, today);
    store.setState((s) => ({
      blocks,
      tasks,
      projects: items.projects,
      notes: items.notes,
      proposals: {
        ...s.proposals,
        [id]: { ...s.proposals[id], status: 'accepted', error: undefined, acceptedAt: Date.now() },
      },
    }));
    recordOperationChanges(store, id, changes);
    return undefined;
  } catch (error) {
    const code = failureCode(error);
    setProposal(store, id, { error: code, ...(options.afterCalendarWrites ? { status: 'pending' } : {}) });
    return code;
  }
}

/** Applies a series deletion to the blocks: the series skips the date, ends before it, or goes. */
function withSeriesDelete(blocks: Block[], target: SeriesDelete): Block[] {
  return blocks.flatMap((block) => {
    if (block.id !== target.seriesId) return [block];
    const next = removeFromSeries(block as TimeBlock, target.date, target.scope);
    return next ? [next as Block] : [];
  });
}

/**
 * The workspace a proposal's local part leaves, checked against everything
 * it was made against; throws the failing check. Writes nothing.
 */
export function localOutcome(store: WorkspaceStore, proposal: Proposal, today: string) {
  const state = store.getState();
  {
    const included = isPlainObject(proposal.included) ? proposal.included : {};
    const made = new Set(listOf(proposal.blockIds) as string[]);
    const remote = remoteTargetsOf(proposal);
    const checks = proposalBlockChecks(store);
    checks.workspace(proposal);
    for (const update of updatesOf(proposal)) if (!remote[update.id]) targetOf(state.blocks, update.id);
    for (const target of deletesOf(proposal)) if (!remote[target]) targetOf(state.blocks, target);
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
    for (const target of seriesDeletesOf(proposal)) {
      try {
        blocks = withSeriesDelete(blocks, target);
      } catch {
        throw new ProposalCheckError(REPEAT_INVALID);
      }
    }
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
    return { blocks, tasks, items, changes };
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
