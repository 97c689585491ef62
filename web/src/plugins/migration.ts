// Workspaces saved before the plugin state had a schema hold `plugins` as one
// record per plugin: {enabled, granted, storage, records, operations}. Read
// once on load into the schema-1 state, so a running timer, the settings and
// the focus records behind the calendar's tomato marks are kept.
import type { FocusRecordEntry, PluginChange, PluginInstallation, PluginOperation, PluginPermission } from './types';
import { isPlainObject } from './values';

const LEGACY_MEMBERS = ['enabled', 'granted', 'storage', 'records', 'operations'];
const LEGACY_VERSION = '1.0.0';

/** Whether the stored value is the per-plugin shape of older workspaces. */
export function isLegacyPlugins(stored: unknown): stored is Record<string, unknown> {
  if (!isPlainObject(stored) || 'schemaVersion' in stored) return false;
  return Object.values(stored).some((v) => isPlainObject(v) && LEGACY_MEMBERS.some((m) => m in v));
}

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

function migrateChange(change: unknown): PluginChange | null {
  if (!isPlainObject(change)) return null;
  if (change.kind === 'focus') return change as unknown as PluginChange;
  if (typeof change.key !== 'string') return null;
  return {
    kind: 'storage',
    key: change.key,
    before: change.before ?? null,
    after: change.after ?? null,
    reversible: change.reversible === true,
  };
}

function migrateOperation(pluginId: string, value: unknown): PluginOperation | null {
  if (!isPlainObject(value)) return null;
  const { id, command, createdAt, status, changes } = value;
  if (typeof id !== 'string' || typeof command !== 'string' || typeof createdAt !== 'number') return null;
  if ((status !== 'applied' && status !== 'undone') || !Array.isArray(changes)) return null;
  return {
    id,
    pluginId,
    version: LEGACY_VERSION,
    command,
    source: value.source === 'automatic' ? 'automatic' : 'user',
    createdAt,
    status,
    changes: changes.map(migrateChange).filter((c): c is PluginChange => c !== null),
  };
}

/** The schema-1 form of an older per-plugin value; the restore then checks it like any stored state. */
export function migrateLegacyPlugins(stored: Record<string, unknown>): Record<string, unknown> {
  const installations: Record<string, PluginInstallation> = {};
  const data: Record<string, Record<string, unknown>> = {};
  const focusRecords: FocusRecordEntry[] = [];
  const operations: PluginOperation[] = [];
  for (const [pluginId, record] of Object.entries(stored)) {
    if (!isPlainObject(record)) continue;
    installations[pluginId] = {
      version: LEGACY_VERSION,
      // The old host read a missing flag as enabled.
      enabled: record.enabled !== false,
      grants: [...new Set(strings(record.granted))] as PluginPermission[],
      installedAt: 0,
      aiEnabled: false,
    };
    if (isPlainObject(record.storage)) data[pluginId] = record.storage;
    if (Array.isArray(record.records))
      for (const r of record.records)
        if (isPlainObject(r) && typeof r.id === 'string') focusRecords.push({ ...r, id: r.id, pluginId });
    if (Array.isArray(record.operations))
      for (const o of record.operations) {
        const operation = migrateOperation(pluginId, o);
        if (operation) operations.push(operation);
      }
  }
  operations.sort((a, b) => a.createdAt - b.createdAt);
  return { schemaVersion: 1, installations, data, focusRecords, operations, lifecycle: [] };
}
