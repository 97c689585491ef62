// What the workspace view does when an outside agent's request asks for the
// user: an item opened by the agent is shown, a change set waiting for
// approval opens the approval list on "/mcp".
import { APPROVAL_EVENT, OPEN_ITEM_EVENT } from '../externalAgent/requests';
import { isPlainObject } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';

export interface AgentRequestView {
  navigate: (to: string) => void;
  store?: WorkspaceStore;
  revealBlock: (id: string) => void;
}

export function followAgentRequests(view: AgentRequestView): () => void {
  const onApproval = () => view.navigate('/mcp');
  const onOpen = (event: Event) => {
    const detail: unknown = (event as CustomEvent).detail;
    if (!isPlainObject(detail) || typeof detail.id !== 'string') return;
    const id = detail.id;
    if (detail.kind === 'tasks') {
      view.navigate('/projects');
      view.store?.setState({ inlineTaskId: id });
    } else if (detail.kind === 'projects') {
      view.navigate('/projects');
      view.store?.setState({ board: 'project', selectedProjectId: id });
    } else if (detail.kind === 'blocks') {
      view.navigate('/');
      view.revealBlock(id);
    }
  };
  window.addEventListener(APPROVAL_EVENT, onApproval);
  window.addEventListener(OPEN_ITEM_EVENT, onOpen);
  return () => {
    window.removeEventListener(APPROVAL_EVENT, onApproval);
    window.removeEventListener(OPEN_ITEM_EVENT, onOpen);
  };
}
