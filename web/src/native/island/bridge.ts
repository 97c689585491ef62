// The island's side of the main window: the snapshot publisher, the action
// handler and the agent sessions, started together (they share the
// publisher's revision, epoch and flush) and stopped together.
import type { Locale } from '../../shell/i18n';
import type { WorkspaceStore } from '../../workspace/store';
import { createIslandActionHandler, type ActionHandlerDeps, type IslandActionMessage } from './actions';
import { startIslandPublisher } from './publisher';
import type { Invoke, Listen } from '../ipcTypes';

export interface IslandBridgeDeps {
  store: WorkspaceStore;
  invoke: Invoke;
  listen: Listen;
  locale: () => Locale;
  epoch: () => number;
  /** Runs once before anything else (the AI log's migration of older agent blocks). */
  migrate?: () => void;
  rules?: ActionHandlerDeps['rules'];
  storeImage?: ActionHandlerDeps['storeImage'];
  /** The island's agent sessions ("island-agents"). */
  onAgents?: (payload: unknown) => void;
  log?: (...args: unknown[]) => void;
}

export function startIslandBridge(deps: IslandBridgeDeps): () => void {
  deps.migrate?.();
  const publisher = startIslandPublisher(deps);
  const handle = createIslandActionHandler({
    ...deps,
    revision: publisher.revision,
    lastEpoch: publisher.lastEpoch,
    flush: publisher.flush,
  });
  let stopped = false;
  const listeners = [
    deps.listen('island-action', ({ payload }) => void handle(payload as IslandActionMessage)),
    deps.listen('island-agents', ({ payload }) => deps.onAgents?.(payload)),
  ];
  publisher.flush();
  return () => {
    stopped = true;
    publisher.stop();
    // A listener whose registration is still under way goes as soon as it completes.
    for (const listener of listeners)
      void listener.then(
        (unlisten) => stopped && unlisten(),
        () => undefined,
      );
  };
}
