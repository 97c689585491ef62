import { describe, expect, it } from 'vitest';
import { isStoreBusy, isSyncBusy } from './busy';
import { defaultWorkspaceState, type WorkspaceState } from './state';

function state(change: Partial<WorkspaceState>): WorkspaceState {
  return { ...defaultWorkspaceState(), ...change };
}

function proposal(fields: Record<string, unknown>) {
  return {
    p1: {
      id: 'p1',
      blockIds: [],
      included: [],
      status: 'ready',
      summary: '',
      updates: [],
      deletes: [],
      workspace: null,
      ...fields,
    },
  };
}

describe('busy workspace', () => {
  it('tells what holds a workspace change and what holds a cloud step', () => {
    const cases: [string, Partial<WorkspaceState>, boolean, boolean][] = [
      ['nothing running', {}, false, false],
      ['a calendar write', { calendarWrites: 1 }, true, true],
      ['an agent message', { runningAgentMessageIds: ['m'] }, true, false],
      [
        'a running activity',
        { aiActivities: [{ id: 'a', status: 'running' }] as WorkspaceState['aiActivities'] },
        true,
        false,
      ],
      [
        'an operation being undone',
        { aiOperations: [{ id: 'o', status: 'undoing' }] as WorkspaceState['aiOperations'] },
        true,
        true,
      ],
      ['a proposal being generated', { proposals: proposal({ generating: true }) }, true, false],
      ['a proposal being applied', { proposals: proposal({ status: 'applying' }) }, true, true],
      ['an applied proposal', { proposals: proposal({ status: 'applied', generating: false }) }, false, false],
    ];
    for (const [name, change, store, sync] of cases) {
      expect([name, isStoreBusy(state(change)), isSyncBusy(state(change))]).toEqual([name, store, sync]);
    }
  });
});
