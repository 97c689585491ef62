// The user's three moves on grants and approvals: make a connection, revoke
// one, decide a pending change set. Each runs in one workspace document
// transaction for the current owner.
import type { WorkspaceDocument } from '../workspace/document';
import type { ItemSet } from '../workspace/itemSet';
import type { TransactStep } from '../workspace/persistence';
import { isPlainObject } from '../workspace/records';
import { checkChanges } from './changeCheck';
import { fail } from './errors';
import { baselineOf } from './ledger';
import {
  MAX_GRANTS,
  externalAgentStateOf,
  publicChangeSet,
  type ExternalAgentGrant,
  type ExternalAgentState,
  type ResourceKind,
} from './records';

export const DEFAULT_AGENT_NAME = 'Agent';

/** What `external_mcp_credential` answers. */
export interface CredentialAnswer {
  path: string;
  deviceId: string;
  hash: string;
  serverName: string;
  command: string;
  args: string[];
}

export interface GrantDeps {
  owner: () => string;
  transact: <T>(owner: string, step: (document: WorkspaceDocument) => Promise<TransactStep<T>>) => Promise<T>;
  invoke: <T>(command: string, args?: Record<string, unknown>) => Promise<T>;
  newId: () => string;
  now: () => number;
  timeZone: () => string | null;
}

export interface NewConnection {
  name: string;
  scopes: string[];
  resources: Partial<Record<ResourceKind, '*' | string[]>>;
}

export interface ConnectionSnippet {
  connectionId: string;
  mcpServers: Record<string, { command: string; args: string[] }>;
}

const withState = (document: WorkspaceDocument, state: ExternalAgentState): WorkspaceDocument => ({
  ...document,
  externalAgent: state as unknown as WorkspaceDocument['externalAgent'],
});

const itemsOf = (document: WorkspaceDocument): ItemSet => ({
  blocks: document.blocks,
  tasks: document.tasks,
  projects: document.projects,
  notes: Array.isArray(document.notes) ? document.notes : [],
  dailyNotes: isPlainObject(document.dailyNotes) ? document.dailyNotes : {},
});

export async function createLocalAgentConnection(deps: GrantDeps, request: NewConnection): Promise<ConnectionSnippet> {
  const connectionId = deps.newId();
  const credential = await deps.invoke<CredentialAnswer>('external_mcp_credential', { connectionId });
  const owner = deps.owner();
  return deps.transact(owner, async (document) => {
    const state = externalAgentStateOf(document.externalAgent);
    state.epoch ??= deps.newId();
    state.workspaceId = owner;
    if (state.grants.length >= MAX_GRANTS) fail('CONNECTION_LIMIT');
    const name = request.name.trim();
    const grant: ExternalAgentGrant = {
      id: connectionId,
      name: name === '' ? DEFAULT_AGENT_NAME : name,
      workspaceId: owner,
      epoch: state.epoch,
      revision: 1,
      scopes: [...request.scopes],
      resources: structuredClone(request.resources),
      sources: ['device'],
      deviceId: credential.deviceId,
      credentialHash: credential.hash,
    };
    state.grants.push(grant);
    return {
      document: withState(document, state),
      result: {
        connectionId,
        mcpServers: { [credential.serverName]: { command: credential.command, args: credential.args } },
      },
    };
  });
}

export async function revokeLocalAgentConnection(deps: GrantDeps, connectionId: string): Promise<void> {
  return deps.transact(deps.owner(), async (document) => {
    const state = externalAgentStateOf(document.externalAgent);
    const grant = state.grants.find((g) => g.id === connectionId);
    if (!grant) return fail('NOT_FOUND');
    grant.revoked = true;
    grant.revision += 1;
    // None of its sets can be approved or applied any more.
    state.ledger.changeSets = state.ledger.changeSets.filter((set) => set.connectionId !== connectionId);
    return { document: withState(document, state), result: undefined };
  });
}

export interface Decision {
  connectionId: string;
  changeSetId: string;
  digest: string;
  approve: boolean;
}

export async function decideLocalAgentApproval(deps: GrantDeps, decision: Decision) {
  const owner = deps.owner();
  return deps.transact(owner, async (document) => {
    const state = externalAgentStateOf(document.externalAgent);
    const grant = state.grants.find((g) => g.id === decision.connectionId);
    if (!grant || grant.workspaceId !== owner || !state.epoch) return fail('NOT_FOUND');
    if (grant.revoked === true || grant.epoch !== state.epoch) fail('CONNECTION_REVOKED');
    const set = state.ledger.changeSets.find((s) => s.id === decision.changeSetId);
    if (!set || set.connectionId !== grant.id || set.status !== 'pendingApproval') return fail('APPROVAL_NOT_PENDING');
    const workspace = itemsOf(document);
    if (
      decision.digest !== set.digest ||
      set.grantRevision !== grant.revision ||
      set.expiresAt <= deps.now() ||
      set.baseline !== (await baselineOf(state.epoch, workspace, deps.timeZone()))
    )
      fail('APPROVAL_STALE');
    const candidateBlocks =
      isPlainObject(set.candidate) && Array.isArray(set.candidate.blocks)
        ? (set.candidate.blocks as ItemSet['blocks'])
        : [];
    checkChanges(grant, set.changes, 'apply', [...workspace.blocks, ...candidateBlocks]);
    if (decision.approve) set.status = 'approved';
    else {
      set.status = 'rejected';
      delete set.candidate;
    }
    return { document: withState(document, state), result: publicChangeSet(set) };
  });
}

/** The grant of a connection when it is usable in the current workspace. */
export function usableGrant(stored: unknown, owner: string, connectionId: string): ExternalAgentGrant | undefined {
  const grant = externalAgentStateOf(stored).grants.find((g) => g.id === connectionId);
  return grant && grant.revoked !== true && grant.workspaceId === owner ? grant : undefined;
}
