// The cloud projection that travels with every save, and the staged view of
// it that lets a patch send only the projection's delta. Computing the
// projection itself is the cloud code's job; it plugs in as a CloudProjector.
import type { WorkspaceDocument } from './document';

export interface ProjectedRecord {
  entityType: string;
  entityId: string;
  data: Record<string, unknown>;
}

export interface CloudProjection {
  records: ProjectedRecord[];
  held: string[];
  holdWorkspace: boolean;
  blockFormat: unknown;
}

export interface CloudDelta {
  upsert: ProjectedRecord[];
  /** Record keys (see recordKey) that left the projection. */
  remove: string[];
  held: string[];
  holdWorkspace: boolean;
  blockFormat: unknown;
}

/** Projects a document into change-queue records; throws when it cannot. */
export interface CloudProjector {
  project(document: WorkspaceDocument, blockFormat: unknown): CloudProjection;
}

export const CLOUD_PROJECTION_UNAVAILABLE = 'Cloud projection unavailable';

/** Until the cloud code provides one, no projection can be made and saves say so. */
export const unavailableProjector: CloudProjector = {
  project() {
    throw new Error(CLOUD_PROJECTION_UNAVAILABLE);
  },
};

/** What the change queue was last given: each record's JSON text by record key. */
export interface StagedView {
  blockFormat: unknown;
  records: ReadonlyMap<string, string>;
}

/** The queue's name of a record: the compact JSON text of [kind, id]. */
export function recordKey(record: Pick<ProjectedRecord, 'entityType' | 'entityId'>): string {
  return JSON.stringify([record.entityType, record.entityId]);
}

export function stageProjection(projection: CloudProjection): StagedView {
  const records = new Map<string, string>();
  for (const record of projection.records) records.set(recordKey(record), JSON.stringify(record));
  return { blockFormat: projection.blockFormat ?? null, records };
}

export function sameBlockFormat(a: unknown, b: unknown): boolean {
  return JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
}

export function projectionDelta(staged: StagedView, projection: CloudProjection): CloudDelta {
  const upsert: ProjectedRecord[] = [];
  const present = new Set<string>();
  for (const record of projection.records) {
    const key = recordKey(record);
    present.add(key);
    if (staged.records.get(key) !== JSON.stringify(record)) upsert.push(record);
  }
  const remove = [...staged.records.keys()].filter((key) => !present.has(key));
  return {
    upsert,
    remove,
    held: projection.held,
    holdWorkspace: projection.holdWorkspace,
    blockFormat: projection.blockFormat ?? null,
  };
}

export function applyProjectionDelta(staged: StagedView, delta: CloudDelta): StagedView {
  const records = new Map(staged.records);
  for (const key of delta.remove) records.delete(key);
  for (const record of delta.upsert) records.set(recordKey(record), JSON.stringify(record));
  return { blockFormat: delta.blockFormat ?? null, records };
}

/** The first record key (in key order) where the staged view and a fresh projection disagree. */
export function findDrift(staged: StagedView, projection: CloudProjection): string | null {
  const fresh = stageProjection(projection);
  const keys = [...new Set([...staged.records.keys(), ...fresh.records.keys()])].sort();
  return keys.find((key) => staged.records.get(key) !== fresh.records.get(key)) ?? null;
}
