// What every tool call goes through before its own work: the grant and
// argument checks, the source, the change-set sweep; and the paging that listing
// tools share.
import { digestOf } from '../workspace/canonicalJson';
import { isPlainObject } from '../workspace/records';
import { isCalendarDate } from '../workspace/timebox';
import type { ToolDescription } from './catalog';
import type { ToolContext } from './context';
import { fail } from './errors';
import { addCursor, sweepChangeSets } from './ledger';
import type { ExternalAgentGrant, ExternalAgentState } from './records';

export const DEFAULT_PAGE = 20;

const codePoints = (text: string) => Array.from(text).length;

function validValue(value: unknown, schema: Record<string, unknown>): boolean {
  switch (schema.type) {
    case 'string': {
      if (typeof value !== 'string') return false;
      if (Array.isArray(schema.enum)) return (schema.enum as unknown[]).includes(value);
      const max = typeof schema.maxLength === 'number' ? schema.maxLength : 1000;
      if (value.trim() === '' || codePoints(value) > max) return false;
      return schema.format !== 'date' || isCalendarDate(value);
    }
    case 'integer': {
      const min = typeof schema.minimum === 'number' ? schema.minimum : 0;
      const max = typeof schema.maximum === 'number' ? schema.maximum : Number.MAX_SAFE_INTEGER;
      return Number.isSafeInteger(value) && (value as number) >= min && (value as number) <= max;
    }
    case 'boolean':
      return typeof value === 'boolean';
    default:
      return true; // lists and objects are checked by the tool that takes them
  }
}

/** The arguments as an object that the tool's schema allows; INVALID_ARGUMENT otherwise. */
export function checkArguments(tool: ToolDescription, args: unknown): Record<string, unknown> {
  if (!isPlainObject(args)) return fail('INVALID_ARGUMENT');
  const { properties, required } = tool.inputSchema;
  for (const [key, value] of Object.entries(args)) {
    const schema = properties[key];
    if (!schema || value === undefined) fail('INVALID_ARGUMENT');
    if (key !== 'source' && !validValue(value, schema)) fail('INVALID_ARGUMENT');
  }
  for (const key of required) if (key !== 'source' && !(key in args)) fail('INVALID_ARGUMENT');
  return args;
}

/** The call's source, which the grant must name; "device" calls name the grant's device. */
export function checkSource(
  grant: ExternalAgentGrant,
  tool: string,
  args: Record<string, unknown>,
): 'synced' | 'device' {
  const source = args.source;
  if (source !== 'synced' && source !== 'device') return fail('SOURCE_REQUIRED');
  if (!grant.sources.includes(source)) fail('SOURCE_FORBIDDEN');
  if (source === 'device') {
    const mayOmit = tool === 'zarp_get_context' && args.deviceId === undefined;
    if (!grant.deviceId || (!mayOmit && args.deviceId !== grant.deviceId)) fail('SOURCE_FORBIDDEN');
  }
  return source;
}

/** The frame's checks in order; the change-set sweep runs once the call is known to be valid. */
export function enterFrame(
  grant: ExternalAgentGrant,
  state: ExternalAgentState,
  tool: ToolDescription,
  rawArgs: unknown,
  now: number,
): { args: Record<string, unknown>; source: 'synced' | 'device' } {
  if (grant.revoked === true || grant.epoch !== state.epoch) fail('CONNECTION_REVOKED');
  const args = checkArguments(tool, rawArgs);
  const source = checkSource(grant, tool.name, args);
  sweepChangeSets(state, now);
  return { args, source };
}

export interface Page<T> {
  items: T[];
  nextCursor?: string;
}

/** One page of `items`; a cursor must belong to this connection and tool and page the same list. */
export async function page<T>(
  context: ToolContext,
  tool: string,
  args: Record<string, unknown>,
  items: T[],
): Promise<Page<T>> {
  const limit = typeof args.limit === 'number' ? args.limit : DEFAULT_PAGE;
  const { cursor, ...rest } = args;
  const key = await digestOf({ name: tool, args: rest, items });
  let start = 0;
  if (cursor !== undefined) {
    const record = (context.state.ledger.cursors ?? []).find((c) => c.id === cursor);
    if (
      !record ||
      record.connectionId !== context.grant.id ||
      record.tool !== tool ||
      record.expiresAt <= context.now ||
      record.digest !== key
    )
      fail('CURSOR_STALE');
    start = record!.offset;
  }
  const result: Page<T> = { items: items.slice(start, start + limit) };
  if (start + limit < items.length) result.nextCursor = addCursor(context, tool, start + limit, key);
  return result;
}
