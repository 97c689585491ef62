// The page's note images and their sync, over the services this program has:
// the core's image store and cloud attachment commands on the desktop, the
// cloud request function for the "missing" question, the web view's local
// storage for the sync memory, and the workspace store for the owner and the
// referenced images. The local workspace never syncs.
import type { CloudRequest } from '../cloud/requestCloud';
import { currentWorkspaceOwner } from '../workspace/owner';
import type { WorkspaceStore } from '../workspace/store';
import { createImageSync, readSyncMemory, workspaceImageIds, writeSyncMemory, type ImageSyncDeps } from './imageSync';

export const MISSING_ROUTE = '/api/v1/attachments/missing';
export const NO_BROWSER_CLOUD = 'CLOUD_NOT_CONFIGURED';

export interface ImageSyncServices {
  store: WorkspaceStore;
  desktop: boolean;
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  request: CloudRequest;
  storage: Storage;
  now?: () => number;
  /** Browser only: whether IndexedDB and the Web Crypto digest exist. */
  browserStorage?: () => boolean;
}

const statusOf = (value: unknown) => (typeof value === 'number' ? value : 0);

export function imageSyncDeps(services: ImageSyncServices): ImageSyncDeps {
  const { store, desktop, invoke, request, storage } = services;
  const owner = () => currentWorkspaceOwner(store.getState());
  const browserStorage =
    services.browserStorage ?? (() => typeof indexedDB !== 'undefined' && globalThis.crypto?.subtle !== undefined);
  return {
    owner,
    available: () => desktop || browserStorage(),
    referenced: () => workspaceImageIds(store.getState() as unknown as Partial<Record<string, unknown>>),
    missing: async (ids) => {
      const reply = await request(owner(), 'POST', MISSING_ROUTE, { ids });
      const body = reply.body as { missing?: unknown } | null;
      const missing = Array.isArray(body?.missing)
        ? body.missing.filter((id): id is string => typeof id === 'string')
        : undefined;
      return { status: reply.status, ...(missing ? { missing } : {}) };
    },
    // This build has no browser cloud client; on the desktop the core carries the bytes.
    upload: async (who, id) =>
      desktop
        ? statusOf(await invoke('cloud_attachment_upload', { owner: who, id }))
        : Promise.reject(new Error(NO_BROWSER_CLOUD)),
    download: async (who, id) =>
      desktop
        ? statusOf(await invoke('cloud_attachment_download', { owner: who, id }))
        : Promise.reject(new Error(NO_BROWSER_CLOUD)),
    memory: {
      read: (who) => readSyncMemory(storage, who),
      write: (who, memory) => writeSyncMemory(storage, who, memory),
    },
    now: services.now ?? Date.now,
  };
}

export function createPageImageSync(services: ImageSyncServices) {
  return createImageSync(imageSyncDeps(services));
}
