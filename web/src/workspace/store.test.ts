import { describe, expect, it } from 'vitest';
import { createWorkspaceStore } from './store';

describe('the workspace store', () => {
  it('does not call a listener that unsubscribed while a change was being announced', () => {
    const store = createWorkspaceStore();
    const heard: string[] = [];
    // The first listener answers the load with a change of its own; the
    // second hears that change first and unsubscribes.
    store.subscribe((state) => {
      heard.push(`first ready=${state.ready} aiOpen=${state.aiOpen}`);
      if (state.ready && !state.aiOpen) store.setState({ aiOpen: true });
    });
    const unsubscribe = store.subscribe((state) => {
      heard.push(`second ready=${state.ready} aiOpen=${state.aiOpen}`);
      if (state.ready) unsubscribe();
    });
    store.setState({ ready: true });
    expect(heard).toEqual([
      'first ready=true aiOpen=false',
      'first ready=true aiOpen=true',
      'second ready=true aiOpen=true',
    ]);
  });
});
