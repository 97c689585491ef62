import { useEffect, useMemo, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router-dom';
import type { CloudRequest } from '../../cloud/requestCloud';
import { invoke, isDesktopShell } from '../../ipc';
import { currentLocale } from '../../shell/i18n';
import { currentWorkspaceOwner } from '../../workspace/owner';
import { LOCAL_OWNER } from '../../workspace/repository';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import type { Workspace } from '../../workspace/workspace';
import { fail } from '../errors';
import { grantDeps } from '../gateway';
import {
  createLocalAgentConnection,
  decideLocalAgentApproval,
  revokeLocalAgentConnection,
  usableGrant,
  type ConnectionSnippet,
} from '../grants';
import { mcpCloud, parseAuthorization, type CloudConnection } from '../mcpCloud';
import { externalAgentStateOf } from '../records';
import { agentText } from '../texts';
import { ConnectionList } from './ConnectionList';
import { ConsentForm } from './ConsentForm';
import { NewConnectionForm } from './NewConnectionForm';
import { PendingApprovals, type PendingApproval } from './PendingApprovals';
import { SnippetPanel, type InstallAnswer } from './SnippetPanel';
import { useAction } from './useAction';

export const CONNECTION_UNAVAILABLE = 'Connection unavailable in the current workspace';
const TICK_MS = 1000;

/** The settings page of outside MCP clients: connections, installing, checking, revoking and approvals. */
export function ExternalAgentDialog({ workspace, cloud }: { workspace: Workspace; cloud: CloudRequest }) {
  const locale = currentLocale();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const stored = useStoreValue(workspace, (state) => state.externalAgent);
  const owner = currentWorkspaceOwner({ owner: useStoreValue(workspace, (state) => state.owner) });
  const state = useMemo(() => externalAgentStateOf(stored), [stored]);
  const action = useAction();
  const { run, busy, alert } = action;
  const [now, setNow] = useState(Date.now);
  const [snippet, setSnippet] = useState<ConnectionSnippet | null>(null);
  const [cloudConnections, setCloudConnections] = useState<CloudConnection[]>([]);
  const client = useMemo(() => mcpCloud(cloud, owner), [cloud, owner]);
  const desktop = isDesktopShell();
  const deps = useMemo(() => grantDeps(workspace), [workspace]);

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    if (owner === LOCAL_OWNER) {
      setCloudConnections([]);
      return;
    }
    void run(async () => setCloudConnections(await client.connections()));
  }, [client, owner, run]);

  const authorize = params.get('authorize');
  if (authorize !== null) {
    let authorization: Record<string, string> | null = null;
    let invalid = '';
    try {
      authorization = parseAuthorization(authorize);
    } catch (error) {
      invalid = (error as { code: string }).code;
    }
    return (
      <>
        {authorization && (
          <ConsentForm
            locale={locale}
            authorization={authorization}
            cloud={client}
            action={action}
            onDone={(url) => window.location.assign(url)}
            onCancel={() => navigate('/mcp')}
          />
        )}
        <Alert text={invalid || alert} />
      </>
    );
  }

  const requireUsable = (connectionId: string) => {
    if (!usableGrant(workspace.store.getState().externalAgent, owner, connectionId)) fail(CONNECTION_UNAVAILABLE);
  };

  const pending: PendingApproval[] = [
    ...state.ledger.changeSets
      .filter((set) => {
        const grant = state.grants.find((g) => g.id === set.connectionId);
        return (
          set.status === 'pendingApproval' &&
          set.expiresAt > now &&
          grant !== undefined &&
          grant.revoked !== true &&
          grant.workspaceId === owner
        );
      })
      .map((set) => ({ ...set, key: `local:${set.id}`, cloud: false })),
    ...cloudConnections
      .filter((connection) => connection.revoked !== true)
      .flatMap((connection) =>
        (connection.approvals ?? [])
          .filter((approval) => (approval.expiresAt ?? Infinity) > now)
          .map((approval) => ({
            ...approval,
            key: `cloud:${connection.id}:${approval.id}`,
            connectionId: connection.id,
            expiresAt: approval.expiresAt ?? Infinity,
            cloud: true,
          })),
      ),
  ];

  const decide = (approval: PendingApproval, approve: boolean) =>
    void run(async () => {
      if (!approval.cloud) {
        const set = state.ledger.changeSets.find((s) => s.id === approval.id)!;
        await decideLocalAgentApproval(deps, {
          connectionId: approval.connectionId,
          changeSetId: approval.id,
          digest: set.digest,
          approve,
        });
        return;
      }
      const connection = cloudConnections.find((c) => c.id === approval.connectionId)!;
      const decided = (connection.approvals ?? []).find((a) => a.id === approval.id)!;
      await client.decide(connection.id, decided, approve);
      setCloudConnections(await client.connections());
    });

  return (
    <>
      <h2>{agentText('title', locale)}</h2>
      <Alert text={alert} />
      <PendingApprovals
        locale={locale}
        approvals={pending}
        selected={params.get('approval')}
        now={now}
        disabled={busy}
        onDecide={decide}
      />
      {desktop ? (
        <NewConnectionForm
          locale={locale}
          disabled={busy}
          onCreate={(request) => void run(async () => setSnippet(await createLocalAgentConnection(deps, request)))}
        />
      ) : (
        <p className="hint">{agentText('desktop_only', locale)}</p>
      )}
      {snippet && (
        <SnippetPanel
          key={snippet.connectionId}
          locale={locale}
          snippet={snippet}
          disabled={busy}
          onInstall={(chosen, show) =>
            void run(async () => {
              requireUsable(snippet.connectionId);
              show(
                await invoke<InstallAnswer>('external_mcp_install', {
                  connectionId: snippet.connectionId,
                  client: chosen,
                }),
              );
            })
          }
          onCheck={(show) =>
            void run(async () => {
              requireUsable(snippet.connectionId);
              const answer = await invoke<{ ok: boolean; tools: number }>('external_mcp_check', {
                connectionId: snippet.connectionId,
              });
              show(answer.tools);
            })
          }
        />
      )}
      <ConnectionList
        locale={locale}
        grants={state.grants}
        cloud={cloudConnections}
        desktop={desktop}
        disabled={busy}
        onShowSnippet={(grant) =>
          void run(async () => {
            const answer = await invoke<{ mcpServers: ConnectionSnippet['mcpServers'] }>('external_mcp_configuration', {
              connectionId: grant.id,
            });
            setSnippet({ connectionId: grant.id, mcpServers: answer.mcpServers });
          })
        }
        onRevoke={(grant) => void run(() => revokeLocalAgentConnection(deps, grant.id))}
        onRevokeCloud={(connection) =>
          void run(async () => {
            await client.revoke(connection.id);
            setCloudConnections(await client.connections());
          })
        }
      />
    </>
  );
}

function Alert({ text }: { text: string }) {
  if (text === '') return null;
  return (
    <p className="mcp-alert" role="alert" data-testid="mcp-alert">
      {text}
    </p>
  );
}
