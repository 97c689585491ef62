// The audit of calendar writes made for an AI suggestion: a write captures the
// blocks its suggestion covers, and is refused when they changed since, so an
// approved suggestion never overwrites what the person changed meanwhile.
import type { Block, Proposal } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';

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
  /** Throws an AuditRequestError when a captured block was changed or removed. */
  check(): void;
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

function content(block: Block): string {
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

export function calendarAuditGuard(store: WorkspaceStore) {
  const blockById = (id: string) => store.getState().blocks.find((block) => block.id === id);
  return {
    capture(request: AuditedRequest): AuditCapture {
      const baseline = new Map(request.blockIds.map((id) => [id, blockById(id)] as const));
      return {
        blocks: () =>
          request.blockIds.flatMap((id) => {
            const block = blockById(id);
            return block ? [expected(block)] : [];
          }),
        check() {
          for (const [id, before] of baseline) {
            const now = blockById(id);
            if (before && !now)
              throw new AuditRequestError(request.kind === 'delete' ? 'DELETE_MISSING' : 'EDIT_MISSING');
            if (before && now && content(before) !== content(now)) {
              throw new AuditRequestError('PROPOSAL_CONFLICT', now.title);
            }
          }
        },
      };
    },
  };
}

export type CalendarAuditGuard = ReturnType<typeof calendarAuditGuard>;

const blockIdsOf = (proposal: Proposal): string[] =>
  Array.isArray(proposal.blockIds) ? proposal.blockIds.filter((id): id is string => typeof id === 'string') : [];

/** The suggestion checks of a block save: which suggestion the block belongs to and in which state it is. */
export function proposalBlockChecks(store: WorkspaceStore) {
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
  };
}

export type ProposalBlockChecks = ReturnType<typeof proposalBlockChecks>;
