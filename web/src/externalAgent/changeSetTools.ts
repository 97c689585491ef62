// The tools that change the workspace, in three separate moves: preview a
// change set, ask the user, apply the approved and unchanged set. Cancelling
// and proposing the undo of an applied operation go the same way.
import { digestOf } from '../workspace/canonicalJson';
import { undoChanges, workspaceChanges } from '../workspace/itemChanges';
import type { ItemSet } from '../workspace/itemSet';
import { rebuildNoteLinks } from '../workspace/noteLinks';
import { deriveNoteTasks } from '../workspace/taskScheduling';
import { normalizeTimeZones } from '../workspace/timeZones';
import { isPlainObject } from '../workspace/records';
import { requireScope } from './access';
import { buildCandidate } from './candidate';
import { checkChanges } from './changeCheck';
import { changeSetOf } from './changeSetLookup';
import type { ToolContext } from './context';
import { fail } from './errors';
import { baselineOf, changeSetsOf, idempotent } from './ledger';
import { LEDGER_TTL_MS, MAX_CHANGE_SETS, publicChangeSet, type ChangeSet, type ExternalOperation } from './records';

type Args = Record<string, unknown>;

const OPEN_STATES = new Set(['draft', 'pendingApproval', 'approved']);

export const approvalUrl = (id: string) => `/mcp?approval=${encodeURIComponent(id)}`;

const candidateBlocks = (set: ChangeSet) =>
  isPlainObject(set.candidate) && Array.isArray(set.candidate.blocks)
    ? (set.candidate.blocks as ItemSet['blocks'])
    : [];

function storeChangeSet(
  context: ToolContext,
  fields: Pick<ChangeSet, 'status' | 'changes' | 'summary' | 'digest' | 'baseline'> &
    Partial<Pick<ChangeSet, 'timeZone' | 'undoOperationId'>> & { candidate: ItemSet },
): ChangeSet {
  if (changeSetsOf(context.state, context.grant.id) >= MAX_CHANGE_SETS) fail('HISTORY_LIMIT');
  const set: ChangeSet = {
    id: context.services.newId(),
    connectionId: context.grant.id,
    grantRevision: context.grant.revision,
    epoch: context.epoch,
    source: context.source,
    ...(fields.timeZone !== undefined ? { timeZone: fields.timeZone } : {}),
    deviceId: context.grant.deviceId,
    createdAt: context.now,
    expiresAt: context.now + LEDGER_TTL_MS,
    status: fields.status,
    baseline: fields.baseline,
    digest: fields.digest,
    changes: structuredClone(fields.changes),
    candidate: structuredClone(fields.candidate),
    summary: fields.summary,
    ...(fields.undoOperationId !== undefined ? { undoOperationId: fields.undoOperationId } : {}),
  };
  context.state.ledger.changeSets.push(set);
  return set;
}

/** The zone of a set with calendar actions; none without them. */
function zoneOf(context: ToolContext, args: Args, actions: unknown[]): string | undefined {
  const calendar = actions.some((a) => isPlainObject(a) && typeof a.type === 'string' && a.type.startsWith('event.'));
  if (!calendar) return undefined;
  const device = context.services.timeZone();
  const zone = normalizeTimeZones([args.timeZone ?? device])[0];
  if (zone === undefined) return fail('TIME_ZONE_REQUIRED');
  if (context.source === 'device' && zone !== device) fail('TIME_ZONE_CHANGED');
  return zone;
}

async function createChangeSet(context: ToolContext, args: Args): Promise<unknown> {
  if (!Array.isArray(args.actions)) return fail('INVALID_ARGUMENT');
  const actions = args.actions as unknown[];
  const timeZone = zoneOf(context, args, actions);
  const built = buildCandidate(context, actions, timeZone ?? 'UTC');
  await built.readChecks;
  checkChanges(context.grant, built.changes, 'propose', [...context.workspace.blocks, ...built.candidate.blocks]);
  if (built.changes.length === 0) fail('EMPTY_CHANGE_SET');
  const set = storeChangeSet(context, {
    status: 'draft',
    changes: built.changes,
    candidate: built.candidate,
    summary: args.summary as string,
    timeZone,
    baseline: await baselineOf(context.epoch, context.workspace, context.services.timeZone()),
    digest: await digestOf({ changes: built.changes, timeZone }),
  });
  return { ...publicChangeSet(set), references: built.references };
}

async function requestApproval(context: ToolContext, args: Args): Promise<unknown> {
  const set = changeSetOf(context, args.changeSetId as string);
  if (set.expiresAt <= context.now || !OPEN_STATES.has(set.status)) fail('CHANGE_SET_UNAVAILABLE');
  checkChanges(context.grant, set.changes, 'apply', [...context.workspace.blocks, ...candidateBlocks(set)]);
  if (set.status === 'draft') set.status = 'pendingApproval';
  return { ...publicChangeSet(set), approvalUrl: approvalUrl(set.id) };
}

async function cancelChangeSet(context: ToolContext, args: Args): Promise<unknown> {
  const set = changeSetOf(context, args.changeSetId as string);
  if (!OPEN_STATES.has(set.status) && set.status !== 'cancelled') fail('CHANGE_SET_UNAVAILABLE');
  set.status = 'cancelled';
  delete set.candidate;
  return publicChangeSet(set);
}

async function applyChangeSet(context: ToolContext, args: Args): Promise<unknown> {
  const set = changeSetOf(context, args.changeSetId as string);
  if (
    set.source !== context.source ||
    set.deviceId !== context.grant.deviceId ||
    set.status !== 'approved' ||
    set.candidate === undefined ||
    set.expiresAt <= context.now
  )
    fail('APPROVAL_REQUIRED');
  checkChanges(context.grant, set.changes, 'apply', [...context.workspace.blocks, ...candidateBlocks(set)]);
  if (set.undoOperationId !== undefined) requireScope(context.grant, 'operations.undo');
  if (set.baseline !== (await baselineOf(context.epoch, context.workspace, context.services.timeZone()))) {
    set.status = 'conflicted';
    delete set.candidate;
    fail('WORKSPACE_CHANGED');
  }
  const operation: ExternalOperation = {
    id: context.services.newId(),
    connectionId: context.grant.id,
    changeSetId: set.id,
    origin: 'external-agent',
    createdAt: context.now,
    summary: set.summary,
    source: context.source,
    status: 'applied',
    changes: structuredClone(set.changes),
  };
  context.state.ledger.operations.push(operation);
  context.workspace = set.candidate as ItemSet;
  delete set.candidate;
  set.status = 'applied';
  set.operationId = operation.id;
  if (set.undoOperationId !== undefined) {
    const undone = context.state.ledger.operations.find((o) => o.id === set.undoOperationId);
    if (undone) undone.status = 'undone';
  }
  return structuredClone(operation);
}

async function undoOperation(context: ToolContext, args: Args): Promise<unknown> {
  requireScope(context.grant, 'operations.undo');
  requireScope(context.grant, 'operations.read');
  const { ledger } = context.state;
  const operation = ledger.operations.find((o) => o.id === args.operationId && o.connectionId === context.grant.id);
  if (!operation) return fail('NOT_FOUND');
  const undoing = ledger.changeSets.some(
    (s) => s.undoOperationId === operation.id && OPEN_STATES.has(s.status) && s.expiresAt > context.now,
  );
  if (operation.status !== 'applied' || undoing) fail('UNDO_UNAVAILABLE');
  const reverted = rebuildNoteLinks(deriveNoteTasks(undoChanges(context.workspace, operation.changes)));
  const changes = workspaceChanges(context.workspace, reverted);
  checkChanges(context.grant, changes, 'propose', [...context.workspace.blocks, ...reverted.blocks]);
  const set = storeChangeSet(context, {
    status: 'pendingApproval',
    changes,
    candidate: reverted,
    summary: `Undo: ${operation.summary}`,
    undoOperationId: operation.id,
    baseline: await baselineOf(context.epoch, context.workspace, context.services.timeZone()),
    digest: await digestOf(changes),
  });
  return { ...publicChangeSet(set), approvalUrl: approvalUrl(set.id) };
}

export const changeSetTools: Record<string, (context: ToolContext, args: Args) => Promise<unknown>> = {
  zarp_create_change_set: (context, args) =>
    idempotent(context, 'zarp_create_change_set', args, () => createChangeSet(context, args)),
  zarp_request_approval: requestApproval,
  zarp_apply_change_set: (context, args) =>
    idempotent(context, 'zarp_apply_change_set', args, () => applyChangeSet(context, args)),
  zarp_cancel_change_set: cancelChangeSet,
  zarp_undo_operation: (context, args) =>
    idempotent(context, 'zarp_undo_operation', args, () => undoOperation(context, args)),
};
