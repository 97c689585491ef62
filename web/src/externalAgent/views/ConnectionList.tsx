import type { Locale } from '../../shell/i18n';
import type { CloudConnection } from '../mcpCloud';
import type { ExternalAgentGrant } from '../records';
import { agentText } from '../texts';

export function ConnectionList(props: {
  locale: Locale;
  grants: readonly ExternalAgentGrant[];
  cloud: readonly CloudConnection[];
  desktop: boolean;
  disabled: boolean;
  onShowSnippet: (grant: ExternalAgentGrant) => void;
  onRevoke: (grant: ExternalAgentGrant) => void;
  onRevokeCloud: (connection: CloudConnection) => void;
}) {
  const { locale, disabled } = props;
  const empty = props.grants.length === 0 && props.cloud.length === 0;
  return (
    <section className="mcp-connections" data-testid="mcp-connections">
      <h3>{agentText('connections', locale)}</h3>
      {empty && <p className="hint">{agentText('no_connections', locale)}</p>}
      <ul>
        {props.grants.map((grant) => (
          <li key={grant.id} data-testid="mcp-connection" data-revoked={grant.revoked === true}>
            <strong>{grant.name}</strong> <code>{grant.id}</code>
            {grant.revoked && <span className="badge">{agentText('revoked', locale)}</span>}
            <div className="mcp-scopes">{grant.scopes.join(' ')}</div>
            {!grant.revoked && props.desktop && (
              <button type="button" disabled={disabled} onClick={() => props.onShowSnippet(grant)}>
                {agentText('show_snippet', locale)}
              </button>
            )}
            {!grant.revoked && (
              <button type="button" disabled={disabled} onClick={() => props.onRevoke(grant)}>
                {agentText('revoke', locale)}
              </button>
            )}
          </li>
        ))}
        {props.cloud.map((connection) => (
          <li key={connection.id} data-testid="mcp-cloud-connection" data-revoked={connection.revoked === true}>
            <strong>{connection.name ?? connection.id}</strong>{' '}
            <span className="badge">{agentText('cloud', locale)}</span>
            {connection.revoked && <span className="badge">{agentText('revoked', locale)}</span>}
            <div className="mcp-scopes">{(connection.scopes ?? []).join(' ')}</div>
            {!connection.revoked && (
              <button type="button" disabled={disabled} onClick={() => props.onRevokeCloud(connection)}>
                {agentText('revoke', locale)}
              </button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
