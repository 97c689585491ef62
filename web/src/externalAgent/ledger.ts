// The ledger's bounded lists and shared digests: read handles and page
// cursors (each list trimmed to its newest unexpired entries before a new one
// goes in), the sweep of change sets, idempotent replays, and the workspace
// revision and change-set baseline.
import { digestOf } from '../workspace/canonicalJson';
import type { ItemSet } from '../workspace/itemSet';
import type { ToolContext } from './context';
import { fail } from './errors';
import {
  LEDGER_TTL_MS,
  MAX_CURSORS,
  MAX_HANDLES,
  MAX_IDEMPOTENCY_ENTRIES,
  type ExternalAgentState,
  type ReadHandle,
} from './records';

/** Appends `entry` after dropping expired entries and all but the newest `keep`. */
function appendBounded<T extends { expiresAt: number }>(list: T[], entry: T, keep: number, now: number): T[] {
  const live = list.filter((item) => item.expiresAt > now);
  return [...live.slice(Math.max(0, live.length - keep)), entry];
}

export function addHandle(
  context: ToolContext,
  fields: Pick<ReadHandle, 'kind' | 'targetId' | 'digest' | 'complete'> & { nextOffset?: number },
): ReadHandle {
  const handle: ReadHandle = {
    id: context.services.newId(),
    kind: fields.kind,
    targetId: fields.targetId,
    connectionId: context.grant.id,
    grantRevision: context.grant.revision,
    epoch: context.epoch,
    expiresAt: context.now + LEDGER_TTL_MS,
    digest: fields.digest,
    complete: fields.complete,
  };
  if (fields.nextOffset !== undefined) handle.nextOffset = fields.nextOffset;
  const { ledger } = context.state;
  ledger.handles = appendBounded(ledger.handles, handle, MAX_HANDLES - 1, context.now);
  return handle;
}

export function addCursor(context: ToolContext, tool: string, offset: number, digest: string): string {
  const cursor = {
    id: context.services.newId(),
    connectionId: context.grant.id,
    tool,
    offset,
    digest,
    expiresAt: context.now + LEDGER_TTL_MS,
  };
  const { ledger } = context.state;
  ledger.cursors = appendBounded(ledger.cursors ?? [], cursor, MAX_CURSORS - 1, context.now);
  return cursor.id;
}

/**
 * Change sets leave the ledger once their time to live is over, whatever
 * their state, and with them the sets of revoked connections: kept, they
 * would only grow the stored document and hold their connection's share of
 * the limit for good. What was applied stays as its operation.
 */
export function sweepChangeSets(state: ExternalAgentState, now: number): void {
  const revoked = new Set(state.grants.filter((g) => g.revoked === true).map((g) => g.id));
  state.ledger.changeSets = state.ledger.changeSets.filter(
    (set) => set.expiresAt > now && !revoked.has(set.connectionId),
  );
}

/** How many change sets one connection holds; each connection has its own limit. */
export const changeSetsOf = (state: ExternalAgentState, connectionId: string) =>
  state.ledger.changeSets.filter((set) => set.connectionId === connectionId).length;

const itemsOnly = (workspace: ItemSet) => ({
  blocks: workspace.blocks,
  tasks: workspace.tasks,
  projects: workspace.projects,
  notes: workspace.notes,
  dailyNotes: workspace.dailyNotes ?? {},
});

export const workspaceRevision = (workspace: ItemSet) => digestOf(itemsOnly(workspace));

export const baselineOf = (epoch: string, workspace: ItemSet, timeZone: string | null) =>
  digestOf({ epoch, workspace: itemsOnly(workspace), timeZone: timeZone ?? undefined });

/**
 * Runs an idempotent tool: a call that repeats an earlier key gives the first
 * result again (when its arguments are the same), a new key stores its
 * result once the work succeeded. A failed call stores nothing under its key.
 */
export async function idempotent(
  context: ToolContext,
  tool: string,
  args: Record<string, unknown>,
  run: () => Promise<unknown>,
): Promise<unknown> {
  const key = args.idempotencyKey as string;
  const digest = await digestOf(args);
  const { ledger } = context.state;
  const entry = ledger.idempotency.find((e) => e.connectionId === context.grant.id && e.tool === tool && e.key === key);
  if (entry) {
    if (entry.grantRevision !== context.grant.revision || entry.epoch !== context.epoch) fail('GRANT_CHANGED');
    if (entry.digest !== digest) fail('IDEMPOTENCY_CONFLICT');
    return structuredClone(entry.result);
  }
  if (ledger.idempotency.length >= MAX_IDEMPOTENCY_ENTRIES) fail('HISTORY_LIMIT');
  const result = await run();
  ledger.idempotency.push({
    connectionId: context.grant.id,
    grantRevision: context.grant.revision,
    epoch: context.epoch,
    tool,
    key,
    digest,
    result: structuredClone(result),
  });
  return result;
}
