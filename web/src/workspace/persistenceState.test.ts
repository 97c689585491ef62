import { describe, expect, it } from 'vitest';
import {
  INITIAL_PERSISTENCE_STATE,
  isLoaded,
  nextPersistenceState,
  runningAdoption,
  type LoadState,
  type Operation,
  type PersistenceEvent,
  type PersistenceState,
} from './persistenceState';

// Tagged, so that comparing states tells two loads apart.
const first = Object.assign(Promise.resolve(), { tag: 'first' });
const second = Object.assign(Promise.resolve(), { tag: 'second' });

const unloaded: LoadState = { phase: 'unloaded' };
const loading: LoadState = { phase: 'loading', adoption: first };
const loaded: LoadState = { phase: 'loaded', adoption: first };
const loadedAfterFailure: LoadState = { phase: 'loaded', adoption: null };

const at = (load: LoadState, operation: Operation = 'idle'): PersistenceState => ({ load, operation });

describe('nextPersistenceState', () => {
  it.each<[string, PersistenceState, PersistenceEvent, PersistenceState]>([
    ['a load starts', at(unloaded), { type: 'load-started', adoption: first }, at(loading)],
    ['the stored document is applied', at(loading), { type: 'stored-applied' }, at(loaded)],
    ['a load fails before applying', at(loading), { type: 'load-failed' }, at(unloaded)],
    ['a load fails after applying: still loaded', at(loaded), { type: 'load-failed' }, at(loadedAfterFailure)],
    [
      'a load run again keeps writing',
      at(loadedAfterFailure),
      { type: 'load-started', adoption: second },
      at({ phase: 'loaded', adoption: second }),
    ],
    [
      'a transact starts while loading',
      at(loading),
      { type: 'operation-started', operation: 'transacting' },
      at(loading, 'transacting'),
    ],
    [
      'a transition starts',
      at(loaded),
      { type: 'operation-started', operation: 'transitioning' },
      at(loaded, 'transitioning'),
    ],
    ['an operation ends', at(loaded, 'transitioning'), { type: 'operation-ended' }, at(loaded)],
    [
      'a load completes during an operation',
      at(loading, 'transacting'),
      { type: 'stored-applied' },
      at(loaded, 'transacting'),
    ],
  ])('%s', (_case, state, event, next) => {
    expect(nextPersistenceState(state, event)).toEqual(next);
  });

  it.each<[Operation, Exclude<Operation, 'idle'>]>([
    ['transitioning', 'transacting'],
    ['transitioning', 'transitioning'],
    ['transacting', 'transitioning'],
    ['transacting', 'transacting'],
  ])('while %s, starting %s is refused with CLOUD_WORKSPACE_BUSY and changes nothing', (running, started) => {
    const state = at(loaded, running);
    expect(() => nextPersistenceState(state, { type: 'operation-started', operation: started })).toThrow(
      'CLOUD_WORKSPACE_BUSY',
    );
    expect(state).toEqual(at(loaded, running));
  });

  it('starts unloaded: nothing is written and an adopt starts a load; a running or finished load is joined', () => {
    expect(isLoaded(INITIAL_PERSISTENCE_STATE)).toBe(false);
    expect(runningAdoption(INITIAL_PERSISTENCE_STATE)).toBeNull();
    expect(runningAdoption(at(loading))).toBe(first);
    expect(runningAdoption(at(loaded))).toBe(first);
    expect(runningAdoption(at(loadedAfterFailure))).toBeNull();
  });
});
