// One workspace per page: the store, its persistence engine and the save
// status; and starting them in the window that owns the stored document.
import { currentLabel } from '../ipc';
import { MAIN_LABEL } from '../shell/windowService';
import { setWorkspaceWork } from '../shell/workspaceWork';
import { cloudIsConfigured } from '../cloud/config';
import { ownerProjector } from '../cloud/projection';
import { startAfterFirstPaint } from '../shell/firstPaint';
import { isUpdateBusy } from './busy';
import { flushOnLeave } from './leave';
import { mirrorNoteTasks } from './noteTasks';
import { createPersistence, type Persistence } from './persistence';
import { refreshOnReturn } from './refreshOnReturn';
import { createDesktopRepository, type WorkspaceRepository } from './repository';
import { createPersistenceStatus, type PersistenceStatus } from './status';
import { workspaceScope, type WorkspaceScope } from './scope';
import { createWorkspaceStore, type WorkspaceStore } from './store';

export interface Workspace {
  store: WorkspaceStore;
  persistence: Persistence;
  status: PersistenceStatus;
  scope: WorkspaceScope;
}

export function createWorkspace(options: { saveDelay?: number } = {}): Workspace {
  const store = createWorkspaceStore();
  mirrorNoteTasks(store);
  const status = createPersistenceStatus();
  const persistence = createPersistence({
    store,
    status,
    saveDelay: options.saveDelay,
    projector: ownerProjector(() => store.getState().owner),
  });
  return { store, persistence, status, scope: workspaceScope(store) };
}

/** Only `main` loads and saves the document; other windows would overwrite its edits. */
export function ownsStoredWorkspace(): boolean {
  return currentLabel() === MAIN_LABEL;
}

/**
 * Loads the stored document and saves from then on, and with a configured
 * cloud service runs the sync beside it; gives the function that stops both.
 */
export function startWorkspace(
  workspace: Workspace,
  repository: WorkspaceRepository = createDesktopRepository(),
  options: { cloud?: boolean } = {},
): () => void {
  const { store, persistence } = workspace;
  persistence.configure({ repository });
  persistence.adopt().catch(() => undefined); // reported through the status
  // Quitting and updating save through this.
  setWorkspaceWork({
    isBusy: () => isUpdateBusy(store.getState()),
    waitForSyncs: () => Promise.resolve(),
    flush: () => persistence.flush(),
  });
  const stopLeave = flushOnLeave(() => persistence.flush());
  const stopRefresh = refreshOnReturn(repository, () => persistence.refreshExternal(false));
  // The engine itself does nothing while the local workspace is active. It
  // (with the note merge it carries) is a chunk of its own, started once the
  // window has painted.
  const stopSync =
    (options.cloud ?? cloudIsConfigured())
      ? startAfterFirstPaint(
          () => import('../cloud/workspaceSync'),
          ({ startCloudSync }) => {
            const sync = startCloudSync(workspace, { page: window });
            return () => sync.stop();
          },
        )
      : () => undefined;
  return () => {
    stopSync();
    stopLeave();
    stopRefresh();
    persistence.stopSchedule();
  };
}
