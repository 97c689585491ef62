// Whether a grant allows a list of workspace changes for a verb: every item
// changed, the projects they name and the items they link to.
import type { ItemChange, ItemKind } from '../workspace/itemChanges';
import { isPlainObject, type Block } from '../workspace/records';
import { allowsResource, isAllowed, isLocalTimebox, requireAllowed, requireKindScope, type Verb } from './access';
import type { ExternalAgentGrant } from './records';
import { fail } from './errors';

function linkTarget(targetId: string): { kind: ItemKind; id: string } {
  const colon = targetId.indexOf(':');
  const prefix = colon < 0 ? '' : targetId.slice(0, colon);
  const rest = targetId.slice(colon + 1);
  if (prefix === 'task') return { kind: 'tasks', id: rest };
  if (prefix === 'project') return { kind: 'projects', id: rest };
  if (prefix === 'block') return { kind: 'blocks', id: rest };
  return { kind: 'notes', id: targetId };
}

function checkLinks(grant: ExternalAgentGrant, item: unknown, blocks: readonly Block[]): void {
  if (!isPlainObject(item) || !Array.isArray(item.links)) return;
  for (const link of item.links as unknown[]) {
    if (!isPlainObject(link) || typeof link.targetId !== 'string') continue;
    if (link.targetId.startsWith('external:')) fail('DEVICE_CALENDAR_ADAPTER_REQUIRED');
    const target = linkTarget(link.targetId);
    if (target.kind === 'blocks') {
      const block = blocks.find((b) => b.id === target.id);
      if (!block || !isLocalTimebox(block)) fail('DEVICE_CALENDAR_ADAPTER_REQUIRED');
    }
    requireKindScope(grant, target.kind, 'read');
    if (!isAllowed(grant, target.kind, target.id)) fail('RESOURCE_FORBIDDEN');
  }
}

function checkProject(grant: ExternalAgentGrant, item: unknown): void {
  if (!isPlainObject(item) || typeof item.projectId !== 'string' || item.projectId === '') return;
  if (!allowsResource(grant, 'projects', item.projectId)) fail('RESOURCE_FORBIDDEN');
}

/** Fails with the first refusal; `blocks` are the timeboxes a block link may name. */
export function checkChanges(
  grant: ExternalAgentGrant,
  changes: readonly ItemChange[],
  verb: Verb,
  blocks: readonly Block[],
): void {
  for (const change of changes) {
    if (
      change.kind === 'blocks' &&
      ((change.before !== undefined && !isLocalTimebox(change.before)) ||
        (change.after !== undefined && !isLocalTimebox(change.after)))
    )
      fail('DEVICE_CALENDAR_ADAPTER_REQUIRED');
    requireKindScope(grant, change.kind, verb);
    if (change.before !== undefined) requireKindScope(grant, change.kind, 'read');
    requireAllowed(grant, change.kind, change.id);
    checkProject(grant, change.before);
    checkProject(grant, change.after);
    checkLinks(grant, change.before, blocks);
    checkLinks(grant, change.after, blocks);
  }
}
