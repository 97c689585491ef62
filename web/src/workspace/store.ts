// A small observable store: one state object replaced on every change, members
// that did not change keep their identity, and every listener hears the new
// and the previous state.
import { defaultWorkspaceState, type WorkspaceState } from './state';

export type StoreListener = (next: WorkspaceState, previous: WorkspaceState) => void;
export type StateChange = Partial<WorkspaceState> | ((state: WorkspaceState) => Partial<WorkspaceState>);

export interface WorkspaceStore {
  getState: () => WorkspaceState;
  setState: (change: StateChange) => void;
  subscribe: (listener: StoreListener) => () => void;
}

export function createWorkspaceStore(initial: WorkspaceState = defaultWorkspaceState()): WorkspaceStore {
  let state = initial;
  const listeners = new Set<StoreListener>();
  return {
    getState: () => state,
    setState(change) {
      const patch = typeof change === 'function' ? change(state) : change;
      const keys = Object.keys(patch) as (keyof WorkspaceState)[];
      if (keys.every((key) => Object.is(state[key], patch[key]))) return;
      const previous = state;
      state = { ...state, ...patch };
      // A listener may change the state again, and a listener that heard that
      // change may unsubscribe: it is not called again for this one.
      for (const listener of [...listeners]) if (listeners.has(listener)) listener(state, previous);
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
