// The audit of calendar writes made for an AI suggestion: a write captures the
// blocks its suggestion covers, and is refused when they changed since, so an
// approved suggestion never overwrites what the person changed meanwhile.
import { canonicalJson } from '../workspace/canonicalJson';
import { assertEditsUnchanged } from '../workspace/editGuards';
import { CLOUD_STALE_ACCOUNT } from '../workspace/failures';
import { workspaceChanges } from '../workspace/itemChanges';
import { itemSetOf, type ItemSet } from '../workspace/itemSet';
import { isPlainObject, type Block, type Proposal, type Task } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';
import { recordOperationChanges } from './proposalOperation';

export type AuditCode = 'PROPOSAL_CONFLICT' | 'DELETE_MISSING' | 'EDIT_MISSING';

export class AuditRequestError extends Error {
  constructor(
    readonly code: AuditCode,
    readonly title?: string,
    readonly detail?: string,
  ) {
    super(detail ? `${code}: ${detail}` : code);
    this.name = 'AuditRequestError';
  }
}

export interface AuditedRequest {
  kind: 'save' | 'delete';
  /** The write's audit id: the confirmed suggestion the write is made for. */
  auditId?: string;
  /** The blocks the request writes for (a block's own id when it has one). */
  blockIds: readonly string[];
}

/** What a write sends as `expectedBlocks`: the binding the core checks before it writes. */
export interface ExpectedBlock {
  id: string;
  calendarProvider: string | null;
  calendarId: string | null;
  remoteEventId: string | null;
  remoteAccount: string | null;
}

export interface AuditCapture {
  /** The blocks the request is bound to, as they are now. */
  blocks(): ExpectedBlock[];
  /**
   * Throws an AuditRequestError when a captured block was changed or removed,
   * and the workspace failure when the suggestion's workspace is no longer the
   * page's.
   */
  check(): void;
  /**
   * Adds what the write changed in the workspace since the capture (the
   * request's blocks) to the suggestion's operation, so undoing the
   * suggestion reverts the write's local changes with the rest.
   */
  record(): void;
}

// Bookkeeping of the write itself; a change of these is not a change by the person.
const WRITE_FIELDS = new Set([
  'remoteSync',
  'remoteError',
  'remoteWrittenAt',
  'remoteEventId',
  'remoteCreateId',
  'remoteAccount',
  'remoteMoveFrom',
  'remoteCalendarHistory',
  'recurringEventId',
  'originalStartTime',
]);

/** A block's content without the write's own bookkeeping: what a suggestion's baseline keeps. */
export function blockContent(block: Block): string {
  const kept = Object.entries(block)
    .filter(([key]) => !WRITE_FIELDS.has(key))
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  return JSON.stringify(kept);
}

const expected = (block: Block): ExpectedBlock => ({
  id: block.id,
  calendarProvider: block.calendarProvider ?? null,
  calendarId: block.calendarId ?? null,
  remoteEventId: block.remoteEventId ?? null,
  remoteAccount: typeof block.remoteAccount === 'string' ? block.remoteAccount : null,
});

const recordOf = (value: unknown): Record<string, string> =>
  isPlainObject(value)
    ? Object.fromEntries(
        Object.entries(value).filter((entry): entry is [string, string] => typeof entry[1] === 'string'),
      )
    : {};

const blocksOf = (items: ItemSet, ids: ReadonlySet<string>): ItemSet => ({
  ...itemSetOf({}),
  blocks: items.blocks.filter((block) => ids.has(block.id)),
});

/**
 * The confirmed suggestion an audited write is made for: the one its audit id
 * names. A block that an older suggestion made is not enough, or a later
 * write's changes would land in that suggestion's undo.
 */
const proposalFor = (store: WorkspaceStore, auditId: string | undefined): Proposal | undefined =>
  auditId ? store.getState().proposals[auditId] : undefined;

export function calendarAuditGuard(store: WorkspaceStore) {
  const blockById = (id: string) => store.getState().blocks.find((block) => block.id === id);
  const checks = proposalBlockChecks(store);
  return {
    capture(request: AuditedRequest): AuditCapture {
      const baseline = new Map(request.blockIds.map((id) => [id, blockById(id)] as const));
      const ids = new Set(request.blockIds);
      const before = blocksOf(itemSetOf(store.getState()), ids);
      const proposal = proposalFor(store, request.auditId);
      return {
        blocks: () =>
          request.blockIds.flatMap((id) => {
            const block = blockById(id);
            return block ? [expected(block)] : [];
          }),
        check() {
          if (proposal) checks.workspace(proposal);
          for (const [id, before] of baseline) {
            const now = blockById(id);
            if (before && !now)
              throw new AuditRequestError(request.kind === 'delete' ? 'DELETE_MISSING' : 'EDIT_MISSING');
            if (before && now && blockContent(before) !== blockContent(now)) {
              throw new AuditRequestError('PROPOSAL_CONFLICT', now.title);
            }
          }
        },
        record() {
          if (!proposal) return;
          const changes = workspaceChanges(before, blocksOf(itemSetOf(store.getState()), ids));
          if (changes.length > 0) recordOperationChanges(store, proposal.id, changes);
        },
      };
    },
  };
}

export type CalendarAuditGuard = ReturnType<typeof calendarAuditGuard>;

const blockIdsOf = (proposal: Proposal): string[] =>
  Array.isArray(proposal.blockIds) ? proposal.blockIds.filter((id): id is string => typeof id === 'string') : [];

/** A task's content as a suggestion's task baseline keeps it. */
export const taskContent = (task: Task): string => canonicalJson(task);

/**
 * What a suggestion keeps of the workspace it was made against: the content of
 * the blocks it edits or deletes, of the tasks it touches (linked to those
 * blocks or named by its task updates), and the workspace it was made in.
 */
export function proposalBaselines(
  state: Pick<ItemSet, 'blocks' | 'tasks'> & { owner: string | null },
  blockIds: readonly string[],
  taskIds: readonly string[],
): Pick<Proposal, 'baselines' | 'taskBaselines' | 'workspaceOwner'> {
  const blocks = state.blocks.filter((block) => blockIds.includes(block.id));
  const tasks = new Set([...taskIds, ...blocks.flatMap((block) => (block.taskId ? [block.taskId] : []))]);
  return {
    baselines: Object.fromEntries(blocks.map((block) => [block.id, blockContent(block)])),
    taskBaselines: Object.fromEntries(
      state.tasks.filter((task) => tasks.has(task.id)).map((task) => [task.id, taskContent(task)]),
    ),
    workspaceOwner: state.owner,
  };
}

const SCHEDULE_FIELDS = ['date', 'startMin', 'endMin'] as const;

/** The schedule a suggestion gives a block it edits; none for any other block (its own schedule is kept). */
function proposedSchedule(proposal: Proposal, blockId: string): [(typeof SCHEDULE_FIELDS)[number], unknown][] {
  const updates = Array.isArray(proposal.updates) ? proposal.updates.filter(isPlainObject) : [];
  const update = updates.find((each) => each.id === blockId);
  return update ? SCHEDULE_FIELDS.flatMap((key) => (update[key] !== undefined ? [[key, update[key]]] : [])) : [];
}

/** The suggestion checks of a block save: which suggestion the block belongs to and in which state it is. */
export function proposalBlockChecks(store: WorkspaceStore) {
  const blockById = (id: string) => store.getState().blocks.find((block) => block.id === id);
  return {
    proposalOf(blockId: string): Proposal | undefined {
      return Object.values(store.getState().proposals).find((proposal) => blockIdsOf(proposal).includes(blockId));
    },
    isApplying: (proposal: Proposal) => proposal.status === 'applying',
    isPending: (proposal: Proposal) => proposal.status === 'pending',
    /** A suggestion that began writing can no longer change what it selected. */
    selectionLocked: (proposal: Proposal) => proposal.status !== 'pending' || proposal.selectionLocked === true,
    timeZoneOf: (proposal: Proposal | undefined): string | undefined =>
      typeof proposal?.timeZone === 'string' && proposal.timeZone !== '' ? proposal.timeZone : undefined,
    /** The blocks the suggestion edits or deletes (or only those named) are as they were when it was made. */
    baseline(proposal: Proposal, only?: readonly string[]): void {
      for (const [id, content] of Object.entries(recordOf(proposal.baselines))) {
        if (only && !only.includes(id)) continue;
        const block = blockById(id);
        if (!block) throw new AuditRequestError('EDIT_MISSING');
        if (blockContent(block) !== content) throw new AuditRequestError('PROPOSAL_CONFLICT', block.title);
      }
    },
    /** The tasks the suggestion touches (or only those named) are as they were when it was made. */
    taskBaseline(proposal: Proposal, only?: readonly string[]): void {
      const tasks = store.getState().tasks;
      for (const [id, content] of Object.entries(recordOf(proposal.taskBaselines))) {
        if (only && !only.includes(id)) continue;
        const task = tasks.find((each) => each.id === id);
        if (!task) throw new AuditRequestError('EDIT_MISSING');
        if (taskContent(task) !== content) throw new AuditRequestError('PROPOSAL_CONFLICT', task.title);
      }
    },
    /** A write for a suggestion carries the schedule the suggestion gives the block. */
    schedule(
      proposal: Proposal,
      blockId: string,
      form: { title: string; date: string; startMin: number; endMin: number },
    ) {
      for (const [key, value] of proposedSchedule(proposal, blockId))
        if (form[key] !== value) throw new AuditRequestError('PROPOSAL_CONFLICT', form.title);
    },
    /** The suggestion is written into the workspace it was made in. */
    workspace(proposal: Proposal): void {
      if (typeof proposal.workspaceOwner === 'string' && proposal.workspaceOwner !== store.getState().owner)
        throw new Error(CLOUD_STALE_ACCOUNT);
    },
    /** The suggestion's outcome leaves alone every field an editor holds (the workspace edit guards). */
    editor(proposed: ItemSet): void {
      assertEditsUnchanged(store, proposed);
    },
  };
}

export type ProposalBlockChecks = ReturnType<typeof proposalBlockChecks>;
