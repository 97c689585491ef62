// The cloud's view of workspace records: entity kinds, ids and keys,
// revisions, the canonical form every record is reduced to before it is
// compared or sent, and the size limit of one record.
import { canonicalJson } from '../workspace/canonicalJson';
import { isPlainObject } from '../workspace/records';

export const ENTITY_KINDS = [
  'project',
  'task',
  'time_block',
  'note',
  'daily_note',
  'daily_node',
  'note_block',
  'daily_block',
  'thread',
  'message',
  'thread_memory',
  'proposal',
  'ai_operation',
  'ai_activity',
] as const;
export type EntityKind = (typeof ENTITY_KINDS)[number];

/** The kinds that stay where they are while the whole workspace is held. */
export const WORKSPACE_KINDS: ReadonlySet<string> = new Set(ENTITY_KINDS.slice(0, 8));
export const BLOCK_KINDS: ReadonlySet<string> = new Set(['note_block', 'daily_block']);
export const PAGE_KINDS: ReadonlySet<string> = new Set(['note', 'daily_note']);

export const MAX_RECORD_BYTES = 262_144;
export const MAX_REVISION = 9223372036854775807n;

export const INVALID_CLOUD_JSON = 'Invalid cloud JSON value';
export const INVALID_CLOUD_REVISION = 'Invalid cloud revision';
export const CREDENTIALS_REFUSED = 'Structured credentials cannot be synchronized';
export const CLIENT_VERSION_UNSUPPORTED = 'CLOUD_CLIENT_VERSION_UNSUPPORTED';
export const RECORD_TOO_LARGE = 'Record exceeds 256 KiB';

export interface EntityRecord {
  entityType: string;
  entityId: string;
  data: Record<string, unknown>;
}

/** The backend's copy of an entity. */
export interface RemoteEntity extends EntityRecord {
  revision: string;
  deleted: boolean;
}

/** A failure the backend's reply caused: the run ends as for any invalid reply. */
export class CloudReplyError extends Error {
  readonly code = 'invalid_reply';
  constructor(message: string) {
    super(message);
    this.name = 'CloudReplyError';
  }
}

export function isEntityKind(kind: unknown): kind is EntityKind {
  return typeof kind === 'string' && (ENTITY_KINDS as readonly string[]).includes(kind);
}

/** A kind the backend names that this client does not know means it is too old. */
export function requireKnownKind(kind: unknown): EntityKind {
  if (!isEntityKind(kind)) throw new Error(CLIENT_VERSION_UNSUPPORTED);
  return kind;
}

// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/;

export function isEntityId(id: unknown): id is string {
  return typeof id === 'string' && id.length > 0 && utf8Length(id) <= 200 && !CONTROL.test(id);
}

export function entityKey(kind: string, id: string): string {
  return JSON.stringify([kind, id]);
}

export function parseEntityKey(key: string): { kind: string; id: string } | null {
  try {
    const value: unknown = JSON.parse(key);
    if (Array.isArray(value) && value.length === 2 && typeof value[0] === 'string' && typeof value[1] === 'string') {
      return { kind: value[0], id: value[1] };
    }
  } catch {
    /* not a key */
  }
  return null;
}

/** The id of a pair such as a block within its page: the JSON text of [a, b]. */
export const pairId = (a: string, b: string) => JSON.stringify([a, b]);

/** The page a page or block entity belongs to; null for other kinds and block ids that are not pairs. */
export function pageOfEntity(kind: string, id: string): { kind: string; id: string } | null {
  if (PAGE_KINDS.has(kind)) return { kind, id };
  if (!BLOCK_KINDS.has(kind)) return null;
  const pair = unpair(id);
  return pair ? { kind: kind === 'note_block' ? 'note' : 'daily_note', id: pair[0] } : null;
}

/** The two parts of a paired id ([page, block], [thread, message], [date, node]); null when it is not one. */
export function unpair(id: string): [string, string] | null {
  try {
    const parts = JSON.parse(id) as unknown;
    if (Array.isArray(parts) && parts.length === 2 && parts.every((part) => typeof part === 'string')) {
      return [parts[0], parts[1]];
    }
  } catch {
    // not a paired id
  }
  return null;
}

/** Bytes of the text in UTF-8, counted without encoding it (every save measures every record). */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/** Bytes of a value's JSON text. */
export const sizeOf = (value: unknown) => utf8Length(JSON.stringify(value) ?? 'null');

const REVISION = /^(0|[1-9][0-9]*)$/;

export function parseRevision(value: unknown): bigint {
  if (typeof value !== 'string' || !REVISION.test(value)) throw new CloudReplyError(INVALID_CLOUD_REVISION);
  const revision = BigInt(value);
  if (revision > MAX_REVISION) throw new CloudReplyError(INVALID_CLOUD_REVISION);
  return revision;
}

export function compareRevisions(a: string, b: string): number {
  const x = parseRevision(a);
  const y = parseRevision(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

/** Keys that describe this device's state only and never leave it. */
const LOCAL_ONLY_KEYS: ReadonlySet<string> = new Set([
  'connections',
  'agentSessions',
  'remindersSync',
  'draft',
  'tabOpen',
  'remoteSync',
  'remoteError',
  'remoteWrittenAt',
  'remoteMoveFrom',
  'generating',
  'checkpoint',
  'proposalCursor',
]);

const CREDENTIAL_KEYS: ReadonlySet<string> = new Set([
  'apikey',
  'accesstoken',
  'refreshtoken',
  'clientsecret',
  'idtoken',
  'password',
  'apppassword',
  'authorization',
  'supabasejwtsecret',
]);

/** The members of a record that stay on this device: kept when the record comes back from the cloud. */
export function deviceOnlyMembers(record: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(record)) if (LOCAL_ONLY_KEYS.has(key)) out[key] = value;
  return out;
}

export function isCredentialKey(key: string): boolean {
  return CREDENTIAL_KEYS.has(key.replace(/[^A-Za-z0-9]/g, '').toLowerCase());
}

/** Throws when any object key at any depth names a credential. */
export function refuseCredentials(value: unknown): void {
  if (Array.isArray(value)) {
    for (const item of value) refuseCredentials(item);
  } else if (isPlainObject(value)) {
    for (const [key, item] of Object.entries(value)) {
      if (isCredentialKey(key)) throw new Error(CREDENTIALS_REFUSED);
      refuseCredentials(item);
    }
  }
}

/**
 * The value as it may travel: undefined members and device-only and
 * credential keys dropped at every depth, numbers finite, nothing but JSON.
 */
export function normalizeValue(value: unknown): unknown {
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return value;
  if (typeof value === 'number') {
    if (!Number.isFinite(value)) throw new Error(INVALID_CLOUD_JSON);
    return value;
  }
  if (Array.isArray(value)) return value.map((item) => (item === undefined ? null : normalizeValue(item)));
  if (isJsonObject(value)) {
    const out: Record<string, unknown> = {};
    for (const [key, item] of Object.entries(value)) {
      if (item === undefined || LOCAL_ONLY_KEYS.has(key) || isCredentialKey(key)) continue;
      out[key] = normalizeValue(item);
    }
    return out;
  }
  throw new Error(INVALID_CLOUD_JSON);
}

function isJsonObject(value: unknown): value is Record<string, unknown> {
  if (!isPlainObject(value)) return false;
  const proto = Object.getPrototypeOf(value) as unknown;
  return proto === Object.prototype || proto === null;
}

// Equal plain texts mean equal values; only values whose members may stand in
// another order need the canonical form (a queue commit compares every entry).
export const sameValue = (a: unknown, b: unknown) =>
  a === b || JSON.stringify(a) === JSON.stringify(b) || canonicalJson(a) === canonicalJson(b);

/** FNV-1a over the UTF-16 code units of a text, as an unsigned 32-bit number. */
export function fnv1a(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}
