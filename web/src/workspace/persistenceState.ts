// Where the persistence engine stands, and the one place that moves it. Two
// things are tracked side by side, since either may change while the other
// holds: loading the stored document (nothing is written before it is known,
// a write would replace it with the empty workspace), and the workspace-wide
// operation that runs (a second one is refused, not queued behind it). Writes
// are not a state of their own: they queue on the engine's one promise chain.
import { CLOUD_WORKSPACE_BUSY, PersistenceRefusal } from './failures';

export type LoadState =
  /** The stored document is not known; `adopt` starts reading it. */
  | { phase: 'unloaded' }
  /** `adoption` runs the initializer and reads the stored document. */
  | { phase: 'loading'; adoption: Promise<void> }
  /**
   * The stored document is in the store and writes go ahead. `adoption` is
   * null when the load failed after that point: the next `adopt` runs it again.
   */
  | { phase: 'loaded'; adoption: Promise<void> | null };

/** `transact` runs a step of the cloud code; `transition` switches the workspace. */
export type Operation = 'idle' | 'transacting' | 'transitioning';

export interface PersistenceState {
  load: LoadState;
  operation: Operation;
}

export type PersistenceEvent =
  | { type: 'load-started'; adoption: Promise<void> }
  | { type: 'stored-applied' }
  | { type: 'load-failed' }
  | { type: 'operation-started'; operation: Exclude<Operation, 'idle'> }
  | { type: 'operation-ended' };

export const INITIAL_PERSISTENCE_STATE: PersistenceState = { load: { phase: 'unloaded' }, operation: 'idle' };

/** The state after `event`; an operation started beside another is refused and changes nothing. */
export function nextPersistenceState(state: PersistenceState, event: PersistenceEvent): PersistenceState {
  const { load } = state;
  switch (event.type) {
    case 'load-started':
      // Loaded stays loaded: a load run again keeps writing while it reads.
      return {
        ...state,
        load:
          load.phase === 'loaded'
            ? { phase: 'loaded', adoption: event.adoption }
            : { phase: 'loading', adoption: event.adoption },
      };
    case 'stored-applied':
      return { ...state, load: { phase: 'loaded', adoption: load.phase === 'unloaded' ? null : load.adoption } };
    case 'load-failed':
      return { ...state, load: load.phase === 'loaded' ? { phase: 'loaded', adoption: null } : { phase: 'unloaded' } };
    case 'operation-started':
      if (state.operation !== 'idle') throw new PersistenceRefusal(CLOUD_WORKSPACE_BUSY);
      return { ...state, operation: event.operation };
    case 'operation-ended':
      return { ...state, operation: 'idle' };
  }
}

/** The load running or done, which another `adopt` joins; null when one must start. */
export function runningAdoption(state: PersistenceState): Promise<void> | null {
  return state.load.phase === 'unloaded' ? null : state.load.adoption;
}

/** Writes go ahead only once the stored document is known. */
export function isLoaded(state: PersistenceState): boolean {
  return state.load.phase === 'loaded';
}

/** A workspace switch runs: work that must not see a half-switched workspace waits or is refused. */
export function isTransitioning(state: PersistenceState): boolean {
  return state.operation === 'transitioning';
}
