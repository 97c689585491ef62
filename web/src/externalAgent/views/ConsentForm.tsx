import { useEffect, useState, type FormEvent } from 'react';
import type { Locale } from '../../shell/i18n';
import { fail } from '../errors';
import type { CloudClient, mcpCloud } from '../mcpCloud';
import { RESOURCE_KINDS, type ResourceKind } from '../records';
import { agentText } from '../texts';
import { parseResources } from './NewConnectionForm';
import type { PageAction } from './useAction';

const DEFAULT_RESOURCES: Record<ResourceKind, string> = { calendar: '', tasks: '*', projects: '*', notes: '' };

/** A cloud MCP client asks for access: the user picks among the scopes it asked for. */
export function ConsentForm(props: {
  locale: Locale;
  authorization: Record<string, string>;
  cloud: ReturnType<typeof mcpCloud>;
  action: PageAction;
  onDone: (redirectUrl: string) => void;
  onCancel: () => void;
}) {
  const { locale, authorization, cloud, action } = props;
  const [client, setClient] = useState<CloudClient | null>(null);
  const requested = (authorization.scope ?? '').split(' ').filter((s) => s !== '');
  const [scopes, setScopes] = useState(() => requested.filter((scope) => scope.endsWith('.read')));
  const [resources, setResources] = useState(DEFAULT_RESOURCES);
  const { run } = action;

  useEffect(() => {
    void run(async () => {
      const found = (await cloud.clients()).find((c) => c.client_id === authorization.client_id);
      if (!found) fail('UNKNOWN_CLIENT');
      setClient(found!);
    });
  }, [cloud, authorization.client_id, run]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void run(async () => props.onDone(await cloud.consent(authorization, scopes, parseResources(resources))));
  };
  return (
    <form className="mcp-consent" data-testid="mcp-consent" onSubmit={submit}>
      <h3>{agentText('consent', locale)}</h3>
      {client && <p data-testid="mcp-consent-client">{client.name ?? client.client_id}</p>}
      <fieldset>
        <legend>{agentText('scopes', locale)}</legend>
        {requested.map((scope) => (
          <label key={scope} className="mcp-scope">
            <input
              type="checkbox"
              checked={scopes.includes(scope)}
              onChange={() =>
                setScopes((now) => (now.includes(scope) ? now.filter((s) => s !== scope) : [...now, scope]))
              }
            />
            {scope}
          </label>
        ))}
      </fieldset>
      <fieldset>
        <legend>{agentText('resources', locale)}</legend>
        {RESOURCE_KINDS.map((kind) => (
          <label key={kind}>
            {kind}
            <input
              value={resources[kind]}
              onChange={(event) => setResources({ ...resources, [kind]: event.target.value })}
            />
          </label>
        ))}
      </fieldset>
      <button type="submit" className="primary" disabled={action.busy || !client || scopes.length === 0}>
        {agentText('allow', locale)}
      </button>
      <button type="button" onClick={props.onCancel}>
        {agentText('cancel', locale)}
      </button>
    </form>
  );
}
