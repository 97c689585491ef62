// Which workspace the page holds: its id ("local" until another is bound),
// whether one has been bound in this page, and the epoch, a counter that
// grows by one whenever the bound workspace changes. Requests made under an
// older epoch are refused.
import type { WorkspaceStore } from './store';

export interface WorkspaceScope {
  id: () => string;
  bound: () => boolean;
  epoch: () => number;
}

export function workspaceScope(store: WorkspaceStore): WorkspaceScope {
  let epoch = 0;
  let id = store.getState().owner;
  store.subscribe((next) => {
    if (next.owner === null || next.owner === id) return;
    if (id !== null) epoch += 1;
    id = next.owner;
  });
  return { id: () => id ?? 'local', bound: () => id !== null, epoch: () => epoch };
}
