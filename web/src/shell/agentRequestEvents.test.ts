// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { APPROVAL_EVENT, OPEN_ITEM_EVENT } from '../externalAgent/requests';
import { createWorkspaceStore } from '../workspace/store';
import { followAgentRequests } from './agentRequestEvents';

describe('agent request events', () => {
  it('open the approval list and the item an agent opened, until stopped', () => {
    const navigate = vi.fn();
    const revealBlock = vi.fn();
    const store = createWorkspaceStore();
    const stop = followAgentRequests({ navigate, store, revealBlock });
    window.dispatchEvent(new CustomEvent(APPROVAL_EVENT));
    window.dispatchEvent(new CustomEvent(OPEN_ITEM_EVENT, { detail: { kind: 'tasks', id: 't1' } }));
    window.dispatchEvent(new CustomEvent(OPEN_ITEM_EVENT, { detail: { kind: 'blocks', id: 'b1' } }));
    expect(navigate.mock.calls).toEqual([['/mcp'], ['/projects'], ['/']]);
    expect(store.getState().inlineTaskId).toBe('t1');
    expect(revealBlock).toHaveBeenCalledWith('b1');
    stop();
    window.dispatchEvent(new CustomEvent(APPROVAL_EVENT));
    expect(navigate).toHaveBeenCalledTimes(3);
  });
});
