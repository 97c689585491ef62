// The main window's end of the gateway: subscribe to the relayed requests,
// then start the core's gateway; and the services the requests use in the
// running application.
import { invoke, listen, type UnlistenFn } from '../ipc';
import { createPluginApi } from '../plugins/api';
import { windowOp } from '../shell/windowService';
import { assertEditsUnchanged } from '../workspace/editGuards';
import { currentWorkspaceOwner } from '../workspace/owner';
import { deviceTimeZone } from '../workspace/timeZones';
import type { Workspace } from '../workspace/workspace';
import type { ToolServices } from './context';
import type { GrantDeps } from './grants';
import { GATEWAY_EVENT, answerGatewayEvent, type GatewayPayload, type RequestDeps } from './requests';

export const GATEWAY_UNAVAILABLE_LOG = '[mcp] desktop gateway unavailable';

export function toolServices(workspace: Workspace): ToolServices {
  return {
    localPlan: (request) => invoke<unknown>('local_plan', { request }),
    pluginSnapshot: () => createPluginApi({ store: workspace.store }).pluginAgentSnapshot(),
    timeZone: deviceTimeZone,
    now: Date.now,
    newId: () => crypto.randomUUID(),
  };
}

async function bringForward(): Promise<void> {
  for (const op of ['show', 'unminimize', 'set_focus']) await windowOp(op, { label: 'main' }).catch(() => undefined);
}

export function requestDeps(workspace: Workspace): RequestDeps {
  const { store, persistence } = workspace;
  return {
    owner: () => currentWorkspaceOwner(store.getState()),
    transact: (owner, step) => persistence.transact(owner, step),
    liveDailyNotes: () => store.getState().dailyNotes,
    assertEdits: (proposed) => assertEditsUnchanged(store, proposed),
    services: toolServices(workspace),
    respond: (requestId, response) => invoke('external_mcp_respond', { requestId, response }),
    announce: (event, detail) => {
      window.dispatchEvent(new CustomEvent(event, { detail }));
      void bringForward();
    },
  };
}

export function grantDeps(workspace: Workspace): GrantDeps {
  const { store, persistence } = workspace;
  return {
    owner: () => currentWorkspaceOwner(store.getState()),
    transact: (owner, step) => persistence.transact(owner, step),
    invoke: (command, args) => invoke(command, args),
    newId: () => crypto.randomUUID(),
    now: Date.now,
    timeZone: deviceTimeZone,
  };
}

/** Subscribes first, so no request is missed, then starts the gateway; gives the unsubscribe function. */
export async function startExternalAgentGateway(deps: RequestDeps): Promise<UnlistenFn> {
  // One request at a time: the workspace transaction refuses a second one
  // while the first runs, and a client's back-to-back messages (a
  // notification, then its next request) must not refuse each other.
  let queue: Promise<void> = Promise.resolve();
  const stop = await listen<GatewayPayload>(GATEWAY_EVENT, ({ payload }) => {
    queue = queue.then(() => answerGatewayEvent(payload, deps));
  });
  try {
    await invoke('external_mcp_start');
  } catch (error) {
    stop();
    throw error;
  }
  return stop;
}

/** Starts the gateway once the stored workspace is loaded; a failure leaves the window without it. */
export function startGatewayWhenReady(workspace: Workspace): () => void {
  let stopped = false;
  let stop: UnlistenFn | undefined;
  const start = () => {
    startExternalAgentGateway(requestDeps(workspace)).then(
      (unlisten) => (stopped ? unlisten() : (stop = unlisten)),
      (error) => console.error(GATEWAY_UNAVAILABLE_LOG, error),
    );
  };
  let unsubscribe: (() => void) | undefined;
  if (workspace.store.getState().ready) start();
  else
    unsubscribe = workspace.store.subscribe((next) => {
      if (!next.ready) return;
      unsubscribe?.();
      unsubscribe = undefined;
      start();
    });
  return () => {
    stopped = true;
    unsubscribe?.();
    stop?.();
  };
}
