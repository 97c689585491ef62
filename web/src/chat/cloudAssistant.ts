// The chat's "managed" assistant: the maker's hosted model, reached through
// the cloud account's model runner. It is offered only while a cloud account
// is signed in, and its runs belong to that account.
import { cloudModelPorts, createCloudModelRunner } from '../cloud/modelRunner';
import { LOCAL_OWNER } from '../workspace/repository';
import type { WorkspaceState } from '../workspace/state';
import type { WorkspaceStore } from '../workspace/store';
import type { ChatAgentService } from './agentService';

/** Whether a cloud account is signed in: the workspace open is an account's, not the local one. */
export const cloudSignedIn = (state: Pick<WorkspaceState, 'owner'>): boolean =>
  state.owner !== null && state.owner !== LOCAL_OWNER;

const runners = new WeakMap<WorkspaceStore, ChatAgentService>();

/** The workspace's one cloud model runner, made on first use. */
export function cloudRunnerOf(store: WorkspaceStore): ChatAgentService {
  let runner = runners.get(store);
  if (!runner) {
    runner = createCloudModelRunner(
      cloudModelPorts({ getState: store.getState, subscribe: (listener) => store.subscribe((next) => listener(next)) }),
    );
    runners.set(store, runner);
  }
  return runner;
}
