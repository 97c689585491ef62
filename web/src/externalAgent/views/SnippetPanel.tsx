import { useState } from 'react';
import type { Locale } from '../../shell/i18n';
import type { ConnectionSnippet } from '../grants';
import { agentText } from '../texts';

export const MCP_CLIENTS = ['claude-desktop', 'claude-code', 'cursor', 'codex'] as const;

/** What `external_mcp_install` answers. */
export interface InstallAnswer {
  path: string;
  backup: string | null;
  changed?: boolean;
}

/** The snippet an MCP client needs, and installing it into a client or checking it end to end. */
export function SnippetPanel(props: {
  locale: Locale;
  snippet: ConnectionSnippet;
  disabled: boolean;
  /** Installs into `client` and calls `show` with the answer; failures go to the page's alert line. */
  onInstall: (client: string, show: (answer: InstallAnswer) => void) => void;
  onCheck: (show: (tools: number) => void) => void;
}) {
  const { locale } = props;
  const [client, setClient] = useState<string>(MCP_CLIENTS[0]);
  const [installed, setInstalled] = useState<InstallAnswer | null>(null);
  const [tools, setTools] = useState<number | null>(null);
  return (
    <div className="mcp-snippet" data-testid="mcp-snippet">
      <h3>{agentText('snippet', locale)}</h3>
      <pre>{JSON.stringify({ mcpServers: props.snippet.mcpServers }, null, 2)}</pre>
      <div className="mcp-snippet-actions">
        <label>
          {agentText('client', locale)}
          <select value={client} onChange={(event) => setClient(event.target.value)}>
            {MCP_CLIENTS.map((name) => (
              <option key={name} value={name}>
                {name}
              </option>
            ))}
          </select>
        </label>
        <button type="button" disabled={props.disabled} onClick={() => props.onInstall(client, setInstalled)}>
          {agentText('install', locale)}
        </button>
        <button type="button" disabled={props.disabled} onClick={() => props.onCheck(setTools)}>
          {agentText('check', locale)}
        </button>
      </div>
      {installed && (
        <p data-testid="mcp-installed">
          {agentText('installed', locale)}: {installed.path}
          {installed.backup ? ` · ${agentText('backup', locale)}: ${installed.backup}` : ''}
        </p>
      )}
      {tools !== null && (
        <p data-testid="mcp-check">
          {agentText('tools', locale)}: {tools}
        </p>
      )}
    </div>
  );
}
