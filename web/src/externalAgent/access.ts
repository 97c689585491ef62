// What a grant allows: scopes per item area and verb, resources per area, and
// which timeboxes are local (everything tied to a calendar provider needs a
// device calendar adapter, which this side does not have).
import type { ItemKind } from '../workspace/itemChanges';
import { parseDailyLineId } from '../workspace/itemChanges';
import { isPlainObject } from '../workspace/records';
import { fail } from './errors';
import type { ExternalAgentGrant, ResourceKind } from './records';

export type Verb = 'read' | 'propose' | 'apply';

export function areaOf(kind: ItemKind): ResourceKind {
  if (kind === 'blocks') return 'calendar';
  if (kind === 'dailyLines') return 'notes';
  return kind;
}

export function hasScope(grant: ExternalAgentGrant, scope: string): boolean {
  return grant.revoked !== true && grant.scopes.includes(scope);
}

/** Fails with FORBIDDEN unless the unrevoked grant holds the scope. */
export function requireScope(grant: ExternalAgentGrant, scope: string): void {
  if (!hasScope(grant, scope)) fail('FORBIDDEN');
}

export const requireKindScope = (grant: ExternalAgentGrant, kind: ItemKind, verb: Verb) =>
  requireScope(grant, `${areaOf(kind)}.${verb}`);

/** The resource key of an item: all local timeboxes are one calendar, a daily line counts by its page's date. */
export function resourceKey(kind: ItemKind, id: string): string {
  if (kind === 'blocks') return 'local';
  if (kind === 'dailyLines') return `daily:${parseDailyLineId(id)?.[0] ?? ''}`;
  return id;
}

export function allowsResource(grant: ExternalAgentGrant, area: ResourceKind, key: string): boolean {
  const entry = grant.resources[area];
  return entry === '*' || (Array.isArray(entry) && entry.includes(key));
}

export const isAllowed = (grant: ExternalAgentGrant, kind: ItemKind, id: string) =>
  allowsResource(grant, areaOf(kind), resourceKey(kind, id));

export function requireAllowed(grant: ExternalAgentGrant, kind: ItemKind, id: string): void {
  if (!isAllowed(grant, kind, id)) fail('RESOURCE_FORBIDDEN');
}

const PROVIDER_KEYS = [
  'calendarProvider',
  'calendarId',
  'remoteEventId',
  'remoteCreateId',
  'remoteAccount',
  'recurringEventId',
];

/** A timebox of this device alone: no provider binding and no live history with one. */
export function isLocalTimebox(block: unknown): boolean {
  if (!isPlainObject(block)) return false;
  if (PROVIDER_KEYS.some((key) => block[key] !== undefined && block[key] !== null && block[key] !== '')) return false;
  const history = block.remoteCalendarHistory;
  return !Array.isArray(history) || history.every((entry) => isPlainObject(entry) && entry.deleted === true);
}
