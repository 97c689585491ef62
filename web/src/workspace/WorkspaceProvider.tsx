import { createContext, useContext, useLayoutEffect, useSyncExternalStore, type ReactNode } from 'react';
import { isDesktopShell } from '../ipc';
import type { WorkspaceState } from './state';
import { ownsStoredWorkspace, startWorkspace, type Workspace } from './workspace';
import { PersistenceNotices } from './PersistenceNotices';
import { createDesktopSearchIndexClient, syncSearchIndex } from './searchIndex';
import { startAfterFirstPaint } from '../shell/firstPaint';

const WorkspaceContext = createContext<Workspace | null>(null);

/**
 * Makes the workspace available to the pages. In the window `main` it also
 * loads the stored document and keeps saving it, and keeps the core's search
 * index in step with it; elsewhere the store lives in memory only.
 */
export function WorkspaceProvider({ workspace, children }: { workspace: Workspace; children: ReactNode }) {
  // A layout effect: the pages' effects (the calendar's among them) run after
  // it, so they find the stored document loading and the saving set up, also
  // when the first commit shows them.
  useLayoutEffect(() => {
    if (!ownsStoredWorkspace()) {
      // A plain browser page has no storage: its store lives in memory from the start.
      if (!isDesktopShell()) workspace.store.setState({ ready: true });
      return undefined;
    }
    const stopWorkspace = startWorkspace(workspace);
    const stopSearchIndex = syncSearchIndex(workspace.store, createDesktopSearchIndexClient());
    // The task services' sync and the gateway show nothing in the first frame:
    // chunks of their own, started once the window has painted.
    const stopTaskSync = startAfterFirstPaint(
      () => import('../tasks/sync/workspaceSync'),
      ({ startTaskSync }) => startTaskSync(workspace),
    );
    // Outside MCP clients reach the workspace through this window only.
    const stopGateway = isDesktopShell()
      ? startAfterFirstPaint(
          () => import('../externalAgent/gateway'),
          ({ startGatewayWhenReady }) => startGatewayWhenReady(workspace),
        )
      : () => undefined;
    return () => {
      stopGateway();
      stopTaskSync();
      stopSearchIndex();
      stopWorkspace();
    };
  }, [workspace]);
  return (
    <WorkspaceContext.Provider value={workspace}>
      {children}
      <PersistenceNotices />
    </WorkspaceContext.Provider>
  );
}

/** The page's workspace, or null when the component renders outside the app's provider. */
export function useOptionalWorkspace(): Workspace | null {
  return useContext(WorkspaceContext);
}

export function useWorkspaceContext(): Workspace {
  const workspace = useContext(WorkspaceContext);
  if (!workspace) throw new Error('useWorkspaceContext needs a WorkspaceProvider');
  return workspace;
}

/** `select` must give a stable value (a member of the state), or React renders forever. */
export function useStoreValue<T>(workspace: Workspace, select: (state: WorkspaceState) => T): T {
  const { store } = workspace;
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}
