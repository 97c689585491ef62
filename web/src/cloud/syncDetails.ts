// The per-record view of the active account's sync: every projected record,
// and every key the queue still holds, pends, disputes or refuses, each with
// a short label and where it stands.
import type { WorkspaceDocument } from '../workspace/document';
import { isPlainObject } from '../workspace/records';
import type { CloudWorkspaceState } from '../workspace/repository';
import { WORKSPACE_KINDS, parseEntityKey, sameValue, type EntityRecord } from './entities';
import { projectWorkspace } from './projection';
import type { QueueState } from './queueState';

export const OWNER_CHANGED = 'CLOUD_OWNER_CHANGED';
export const DOCUMENT_UNAVAILABLE = 'CLOUD_DOCUMENT_UNAVAILABLE';

export type RowState = 'conflict' | 'issue' | 'pending' | 'held' | 'local' | 'synced';
const STATE_ORDER: RowState[] = ['conflict', 'issue', 'pending', 'held', 'local', 'synced'];

export interface SyncDetailRow {
  key: string;
  entityType: string;
  label: string;
  state: RowState;
  deleting: boolean;
}

export interface SyncDetailPorts {
  activeOwner: () => string;
  sessionEpoch: () => number;
  snapshot: () => Promise<CloudWorkspaceState>;
}

function nonBlank(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

/** The first telling text of a record, else its id, short and on one line. */
export function labelOf(record: EntityRecord | null | undefined, entityId: string): string {
  const data = record?.data ?? {};
  const block = isPlainObject(data.block) ? data.block : {};
  const node = isPlainObject(data.node) ? data.node : {};
  const candidates = [data.title, data.name, block.text, node.text, data.date, data.summary, data.text, data.content];
  const text = candidates.map(nonBlank).find((value) => value !== null) ?? entityId;
  return text.slice(0, 300).replace(/\s+/g, ' ').slice(0, 100);
}

export async function loadSyncDetails(owner: string, ports: SyncDetailPorts): Promise<SyncDetailRow[]> {
  const epoch = ports.sessionEpoch();
  const unchanged = () => ports.activeOwner() === owner && ports.sessionEpoch() === epoch;
  if (!unchanged()) throw new Error(OWNER_CHANGED);
  const reply = await ports.snapshot();
  if (!unchanged()) throw new Error(OWNER_CHANGED);
  if (reply.error || !isPlainObject(reply.document)) throw new Error(DOCUMENT_UNAVAILABLE);
  if (reply.owner !== owner) throw new Error(OWNER_CHANGED);
  const state = reply.state as QueueState | null;
  if (state && state.owner !== owner) throw new Error(OWNER_CHANGED);

  const projection = projectWorkspace(reply.document as unknown as WorkspaceDocument, state?.blockFormat ?? null);
  const records = new Map<string, EntityRecord>();
  for (const record of projection.records) records.set(JSON.stringify([record.entityType, record.entityId]), record);
  const held = new Set(projection.held);
  const invalid = new Set(projection.invalid.map((entry) => entry.key));
  const conflictKeys = new Set((state?.conflicts ?? []).flatMap((conflict) => conflict.keys));
  const troubled = new Set([
    ...Object.keys(state?.quarantine ?? {}),
    ...Object.keys(state?.restored ?? {}),
    ...invalid,
  ]);

  const keys = new Set<string>([
    ...records.keys(),
    ...held,
    ...Object.keys(state?.dirty ?? {}),
    ...conflictKeys,
    ...troubled,
  ]);
  const rows: SyncDetailRow[] = [];
  for (const key of keys) {
    const parsed = parseEntityKey(key);
    if (!parsed) continue;
    const dirty = state?.dirty[key];
    const record = records.get(key) ?? dirty?.record ?? state?.desired[key] ?? state?.remote[key];
    const remote = state?.remote[key];
    let rowState: RowState;
    if (conflictKeys.has(key)) rowState = 'conflict';
    else if (troubled.has(key)) rowState = 'issue';
    else if (owner === 'local') rowState = 'local';
    else if (held.has(key) || (projection.holdWorkspace && WORKSPACE_KINDS.has(parsed.kind))) rowState = 'held';
    else if (dirty) rowState = 'pending';
    else if (remote && !remote.deleted && record && sameValue(remote.data, record.data)) rowState = 'synced';
    else rowState = 'pending';
    rows.push({
      key,
      entityType: parsed.kind,
      label: labelOf(record, parsed.id),
      state: rowState,
      deleting: Boolean(dirty && dirty.record === null),
    });
  }
  const collator = new Intl.Collator();
  return rows.sort(
    (a, b) =>
      STATE_ORDER.indexOf(a.state) - STATE_ORDER.indexOf(b.state) ||
      collator.compare(a.entityType, b.entityType) ||
      collator.compare(a.label, b.label) ||
      collator.compare(a.key, b.key),
  );
}
