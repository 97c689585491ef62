// The background image sync of a signed-in owner: images the workspace refers
// to and the cloud lacks are uploaded, and an image missing here is fetched
// on demand. What the cloud confirmed or refused is remembered per owner for
// a day, so a run asks only about what is new.
import { referencedImageIds } from './imageRefs';
import type { DownloadStatus } from './noteImages';
import { NOTE_IMAGE_MISSING } from './noteImages';

export const SYNC_MIN_INTERVAL_MS = 30_000;
export const QUOTA_PAUSE_MS = 3_600_000;
export const ENTRY_LIFETIME_MS = 86_400_000;
export const MISSING_BATCH = 500;
export const MEMORY_KEEP = 5_000;
export const MEMORY_KEY_PREFIX = 'zarp:image-sync:';
export const OLD_MEMORY_KEY_PREFIX = 'zarp:synced-images:';
const QUOTA_EXCEEDED = 'ATTACHMENT_QUOTA_EXCEEDED';

export interface SyncMemory {
  confirmed: Record<string, number>;
  refused: Record<string, number>;
  quotaExceededAt?: number;
}

export interface ImageSyncDeps {
  owner: () => string;
  available: () => boolean;
  referenced: () => string[];
  missing: (ids: string[]) => Promise<{ status: number; missing?: string[] }>;
  upload: (owner: string, id: string) => Promise<number>;
  download: (owner: string, id: string) => Promise<number>;
  memory: { read: (owner: string) => SyncMemory; write: (owner: string, memory: SyncMemory) => void };
  now: () => number;
}

export interface SyncResult {
  owner: string;
  uploaded: number;
  confirmed: number;
  refused: number;
}

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function finiteEntries(value: unknown): Record<string, number> {
  const out: Record<string, number> = {};
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return out;
  for (const [key, time] of Object.entries(value))
    if (typeof time === 'number' && Number.isFinite(time)) out[key] = time;
  return out;
}

/** The owner's record from local storage; anything malformed counts as empty. */
export function readSyncMemory(storage: Storage, owner: string): SyncMemory {
  let parsed: unknown;
  try {
    parsed = JSON.parse(storage.getItem(MEMORY_KEY_PREFIX + owner) ?? 'null');
  } catch {
    parsed = null;
  }
  const record = typeof parsed === 'object' && parsed !== null ? (parsed as Record<string, unknown>) : {};
  const memory: SyncMemory = { confirmed: finiteEntries(record.confirmed), refused: finiteEntries(record.refused) };
  if (typeof record.quotaExceededAt === 'number' && Number.isFinite(record.quotaExceededAt))
    memory.quotaExceededAt = record.quotaExceededAt;
  return memory;
}

export function writeSyncMemory(storage: Storage, owner: string, memory: SyncMemory): void {
  try {
    storage.setItem(MEMORY_KEY_PREFIX + owner, JSON.stringify(memory));
    storage.removeItem(OLD_MEMORY_KEY_PREFIX + owner);
  } catch {
    // A full or refused local storage only costs a repeated question next time.
  }
}

function newest(entries: Record<string, number>): Record<string, number> {
  return Object.fromEntries(
    Object.entries(entries)
      .sort((a, b) => b[1] - a[1])
      .slice(0, MEMORY_KEEP),
  );
}

export function createImageSync(deps: ImageSyncDeps) {
  let inFlight: Promise<SyncResult> | undefined;
  let lastStart: number | undefined;
  let lastResult: SyncResult = { owner: '', uploaded: 0, confirmed: 0, refused: 0 };

  async function fetchRemote(id: string): Promise<DownloadStatus> {
    const owner = deps.owner();
    if (owner === 'local' || !deps.available()) return 'unavailable';
    try {
      const status = await deps.download(owner, id);
      return status === 200 ? 'stored' : status === 404 ? 'pending' : 'unavailable';
    } catch {
      return 'unavailable';
    }
  }

  async function run(): Promise<SyncResult> {
    const owner = deps.owner();
    const result: SyncResult = { owner, uploaded: 0, confirmed: 0, refused: 0 };
    if (owner === 'local' || !deps.available()) return result;
    const memory = deps.memory.read(owner);
    const now = deps.now();
    const fresh = (time: number | undefined, window: number) =>
      time !== undefined && time <= now && now - time < window;
    if (fresh(memory.quotaExceededAt, QUOTA_PAUSE_MS)) return result;

    const referenced = deps.referenced();
    const keep = (entries: Record<string, number>) => {
      const out: Record<string, number> = {};
      for (const id of referenced) if (fresh(entries[id], ENTRY_LIFETIME_MS)) out[id] = entries[id];
      return out;
    };
    const confirmed = keep(memory.confirmed);
    const refused = keep(memory.refused);
    let quotaAt: number | undefined;
    const work = referenced.filter((id) => !(id in confirmed) && !(id in refused));

    try {
      for (let at = 0; at < work.length; at += MISSING_BATCH) {
        const batch = work.slice(at, at + MISSING_BATCH);
        const reply = await deps.missing(batch);
        if (reply.status !== 200 || !Array.isArray(reply.missing)) return result;
        const lacking = new Set(reply.missing);
        for (const id of batch) {
          if (lacking.has(id)) continue;
          confirmed[id] = deps.now();
          result.confirmed += 1;
        }
        for (const id of batch) {
          if (!lacking.has(id)) continue;
          if (deps.owner() !== owner) return result;
          let status: number;
          try {
            status = await deps.upload(owner, id);
          } catch (error) {
            const text = failureText(error);
            if (text.includes(NOTE_IMAGE_MISSING)) continue;
            if (text.includes(QUOTA_EXCEEDED)) quotaAt = deps.now();
            return result;
          }
          if (status === 201 || status === 204) {
            confirmed[id] = deps.now();
            result.uploaded += 1;
          } else if (status === 400 || status === 409 || status === 413) {
            refused[id] = deps.now();
            result.refused += 1;
          } else {
            return result;
          }
        }
      }
      return result;
    } finally {
      if (deps.owner() === owner) {
        const next: SyncMemory = { confirmed: newest(confirmed), refused: newest(refused) };
        if (quotaAt !== undefined) next.quotaExceededAt = quotaAt;
        deps.memory.write(owner, next);
      }
    }
  }

  function sync(force = false): Promise<SyncResult> {
    if (inFlight) return inFlight;
    const now = deps.now();
    if (!force && lastStart !== undefined && now - lastStart < SYNC_MIN_INTERVAL_MS) return Promise.resolve(lastResult);
    lastStart = now;
    const current = run()
      .catch(() => ({ owner: deps.owner(), uploaded: 0, confirmed: 0, refused: 0 }))
      .then((result) => {
        lastResult = result;
        return result;
      })
      .finally(() => {
        if (inFlight === current) inFlight = undefined;
      });
    inFlight = current;
    return current;
  }

  function wait(): Promise<SyncResult> {
    return inFlight ?? Promise.resolve(lastResult);
  }

  return { fetchRemote, sync, wait };
}

export type ImageSync = ReturnType<typeof createImageSync>;

const REFERENCING_COLLECTIONS = [
  'notes',
  'dailyDocuments',
  'dailyNotes',
  'dailyNodes',
  'tasks',
  'blocks',
  'projects',
  'threads',
  'proposals',
  'aiOperations',
  'aiActivities',
] as const;

/** The image ids the workspace refers to, scanned over its collections as one JSON array in a fixed order. */
export function workspaceImageIds(state: Partial<Record<string, unknown>>): string[] {
  return referencedImageIds(JSON.stringify(REFERENCING_COLLECTIONS.map((key) => state[key] ?? null)));
}
