// Handling the requests that the gateway relays from outside MCP clients: each
// runs in one workspace document transaction for the current owner, checks the
// connection's grant, answers the protocol, and stores what a tool changed.
import type { WorkspaceDocument } from '../workspace/document';
import type { TransactStep } from '../workspace/persistence';
import type { ItemSet } from '../workspace/itemSet';
import { isPlainObject } from '../workspace/records';
import type { ToolServices } from './context';
import { ExternalAgentError } from './errors';
import { messageId, processMessage, unavailableResponse } from './protocol';
import { MAX_STATE_CHARACTERS, externalAgentStateOf, type ExternalAgentState } from './records';
import { runTool, type CallScope } from './tools';

export const GATEWAY_EVENT = 'zarp-external-mcp';
export const OPEN_ITEM_EVENT = 'zarp-mcp-open-item';
export const APPROVAL_EVENT = 'zarp-mcp-approval';

export interface GatewayPayload {
  requestId: string;
  connectionId: string;
  deviceId: string;
  credentialHash: string;
  rpc: unknown;
  legacy: boolean;
}

export interface RequestDeps {
  owner: () => string;
  transact: <T>(owner: string, step: (document: WorkspaceDocument) => Promise<TransactStep<T>>) => Promise<T>;
  /** The live workspace's daily notes, for a document that has none. */
  liveDailyNotes: () => Record<string, unknown>;
  /** Throws when the new workspace would change what the user is editing now. */
  assertEdits: (proposed: ItemSet) => void;
  services: ToolServices;
  respond: (requestId: string, response: unknown) => Promise<unknown>;
  /** Raises the window events for the workspace view and brings the window forward. */
  announce: (event: typeof OPEN_ITEM_EVENT | typeof APPROVAL_EVENT, detail?: unknown) => void;
}

interface Handled {
  response: unknown;
  opened?: { kind: string; id: string };
  newlyPending: boolean;
}

const pendingIds = (state: ExternalAgentState) =>
  new Set(state.ledger.changeSets.filter((set) => set.status === 'pendingApproval').map((set) => set.id));

/** The answer to one relayed message; the caller sends it back. */
export async function handleRequest(payload: GatewayPayload, deps: RequestDeps): Promise<Handled> {
  const owner = deps.owner();
  return deps.transact(owner, async (document): Promise<TransactStep<Handled>> => {
    const state = externalAgentStateOf(document.externalAgent);
    const grant = state.grants.find(
      (g) =>
        g.id === payload.connectionId &&
        g.workspaceId === owner &&
        g.deviceId === payload.deviceId &&
        g.revoked !== true &&
        g.credentialHash === payload.credentialHash,
    );
    if (!grant || !state.epoch) throw new ExternalAgentError('CONNECTION_REVOKED');
    const scope: CallScope = {
      grant,
      state,
      services: deps.services,
      workspace: {
        blocks: document.blocks,
        tasks: document.tasks,
        projects: document.projects,
        notes: Array.isArray(document.notes) ? document.notes : [],
        dailyNotes: isPlainObject(document.dailyNotes) ? document.dailyNotes : deps.liveDailyNotes(),
      },
    };
    const pendingBefore = pendingIds(state);
    const workspaceBefore = scope.workspace;
    const stateBefore = JSON.stringify(state);
    let toolRan = false;
    const response = await processMessage(payload.rpc, payload.legacy, (name, args) => {
      toolRan = true;
      return runTool(scope, name, args);
    });
    if (!toolRan) return { document, result: { response, newlyPending: false } };

    const newlyPending = [...pendingIds(state)].some((id) => !pendingBefore.has(id));
    deps.assertEdits(scope.workspace);
    const stateAfter = JSON.stringify(state);
    if (stateAfter.length > MAX_STATE_CHARACTERS) throw new ExternalAgentError('HISTORY_LIMIT');
    // A read that left the ledger and the items as they were stores nothing:
    // writing the same workspace again would cost a save (and a cloud
    // upload for a signed-in owner) per read.
    if (scope.workspace === workspaceBefore && stateAfter === stateBefore) {
      return { document, result: { response, opened: scope.opened, newlyPending } };
    }
    const { blocks, tasks, projects, notes, dailyNotes } = scope.workspace;
    return {
      document: { ...document, blocks, tasks, projects, notes, dailyNotes, externalAgent: storedForm(state) },
      result: { response, opened: scope.opened, newlyPending },
    };
  });
}

/** Handles one gateway event from start to answer; never throws. */
export async function answerGatewayEvent(payload: GatewayPayload, deps: RequestDeps): Promise<void> {
  let response: unknown;
  try {
    const handled = await handleRequest(payload, deps);
    response = handled.response;
    if (handled.opened) deps.announce(OPEN_ITEM_EVENT, handled.opened);
    if (handled.newlyPending) deps.announce(APPROVAL_EVENT);
  } catch {
    response = unavailableResponse(messageId(payload.rpc));
  }
  await deps.respond(payload.requestId, response).catch(() => undefined);
}

const storedForm = (state: ExternalAgentState) => state as unknown as WorkspaceDocument['externalAgent'];
