import { requestCloud, type CloudRequest } from '../cloud/requestCloud';
import { ExternalAgentDialog } from '../externalAgent/views/ExternalAgentDialog';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import '../externalAgent/views/mcp.css';

/** "/mcp": outside MCP clients' connections and the approvals they wait for. */
export function McpPage({ cloud = requestCloud }: { cloud?: CloudRequest }) {
  const workspace = useOptionalWorkspace();
  return (
    <section data-testid="page-mcp" className="mcp-page">
      {workspace && <ExternalAgentDialog workspace={workspace} cloud={cloud} />}
    </section>
  );
}
