// Whose workspace the front end has open: the signed-in account's owner, or
// the local workspace before a load has said otherwise.
import { LOCAL_OWNER } from './repository';
import type { WorkspaceState } from './state';

export function currentWorkspaceOwner(state: Pick<WorkspaceState, 'owner'>): string {
  return state.owner ?? LOCAL_OWNER;
}
