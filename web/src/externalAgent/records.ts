// The records of outside agents' access, kept in the workspace document under
// `externalAgent`: the user's grants and the ledger of what agents read,
// proposed and did.
import type { ItemChange } from '../workspace/itemChanges';

export const SCOPES = [
  'calendar.read',
  'calendar.propose',
  'calendar.apply',
  'tasks.read',
  'tasks.propose',
  'tasks.apply',
  'projects.read',
  'projects.propose',
  'projects.apply',
  'notes.read',
  'notes.propose',
  'notes.apply',
  'focus.read',
  'operations.read',
  'operations.undo',
  'ui.open',
] as const;

export const RESOURCE_KINDS = ['calendar', 'tasks', 'projects', 'notes'] as const;
export type ResourceKind = (typeof RESOURCE_KINDS)[number];

export const MAX_GRANTS = 100;
export const MAX_HANDLES = 500;
export const MAX_CURSORS = 200;
export const MAX_CHANGE_SETS = 1000;
export const MAX_IDEMPOTENCY_ENTRIES = 10_000;
/** How long read handles, page cursors and change sets live. */
export const LEDGER_TTL_MS = 600_000;
/** The JSON text of the whole `externalAgent` value, in characters. */
export const MAX_STATE_CHARACTERS = 8_388_608;

export interface ExternalAgentGrant {
  id: string;
  name: string;
  workspaceId: string;
  epoch: string;
  revision: number;
  scopes: string[];
  resources: Partial<Record<ResourceKind, '*' | string[]>>;
  sources: string[];
  deviceId: string;
  credentialHash: string;
  revoked?: boolean;
}

export interface ReadHandle {
  id: string;
  kind: string;
  targetId: string;
  connectionId: string;
  grantRevision: number;
  epoch: string;
  expiresAt: number;
  digest: string;
  complete: boolean;
  nextOffset?: number;
}

export interface PageCursor {
  id: string;
  connectionId: string;
  tool: string;
  offset: number;
  digest: string;
  expiresAt: number;
}

export type ChangeSetStatus =
  'draft' | 'pendingApproval' | 'approved' | 'rejected' | 'cancelled' | 'applied' | 'conflicted';

export interface ChangeSet {
  id: string;
  connectionId: string;
  grantRevision: number;
  epoch: string;
  source: string;
  timeZone?: string;
  deviceId: string;
  createdAt: number;
  expiresAt: number;
  status: ChangeSetStatus;
  baseline: string;
  digest: string;
  changes: ItemChange[];
  candidate?: unknown;
  summary: string;
  operationId?: string;
  undoOperationId?: string;
}

export interface ExternalOperation {
  id: string;
  connectionId: string;
  changeSetId: string;
  origin: 'external-agent';
  createdAt: number;
  summary: string;
  source: string;
  status: 'applied' | 'undone';
  changes: ItemChange[];
}

export interface IdempotencyEntry {
  connectionId: string;
  grantRevision: number;
  epoch: string;
  tool: string;
  key: string;
  digest: string;
  result: unknown;
}

export interface ExternalAgentLedger {
  handles: ReadHandle[];
  changeSets: ChangeSet[];
  operations: ExternalOperation[];
  idempotency: IdempotencyEntry[];
  cursors?: PageCursor[];
}

export interface ExternalAgentState {
  grants: ExternalAgentGrant[];
  ledger: ExternalAgentLedger;
  epoch?: string;
  workspaceId?: string;
}

export function emptyExternalAgentState(): ExternalAgentState {
  return { grants: [], ledger: { handles: [], changeSets: [], operations: [], idempotency: [] } };
}

/** A working copy of the stored value (or the empty value when it is not one), safe to change in place. */
export function externalAgentStateOf(stored: unknown): ExternalAgentState {
  const copy = structuredClone(stored) as Partial<ExternalAgentState> | null | undefined;
  if (!copy || typeof copy !== 'object' || !Array.isArray(copy.grants) || !copy.ledger)
    return emptyExternalAgentState();
  const ledger = copy.ledger;
  return {
    ...copy,
    grants: copy.grants,
    ledger: {
      ...ledger,
      handles: Array.isArray(ledger.handles) ? ledger.handles : [],
      changeSets: Array.isArray(ledger.changeSets) ? ledger.changeSets : [],
      operations: Array.isArray(ledger.operations) ? ledger.operations : [],
      idempotency: Array.isArray(ledger.idempotency) ? ledger.idempotency : [],
    },
  };
}

/** A change set as clients and the settings page see it: without its candidate and baseline. */
export function publicChangeSet(set: ChangeSet): Omit<ChangeSet, 'candidate' | 'baseline'> {
  const view: Partial<ChangeSet> = { ...set };
  delete view.candidate;
  delete view.baseline;
  return structuredClone(view) as Omit<ChangeSet, 'candidate' | 'baseline'>;
}
