import { useState, type FormEvent } from 'react';
import type { Locale } from '../../shell/i18n';
import { RESOURCE_KINDS, SCOPES, type ResourceKind } from '../records';
import type { NewConnection } from '../grants';
import { agentText } from '../texts';

export const DEFAULT_SCOPES = ['tasks.read', 'projects.read', 'operations.read'];
const DEFAULT_RESOURCES: Record<ResourceKind, string> = { calendar: '', tasks: '*', projects: '*', notes: '' };
const NAME_LIMIT = 100;

/** "*", or identifiers separated by commas; an empty field allows nothing. */
export function parseResources(fields: Record<ResourceKind, string>): NewConnection['resources'] {
  const resources: NewConnection['resources'] = {};
  for (const kind of RESOURCE_KINDS) {
    const text = fields[kind].trim();
    if (text === '*') resources[kind] = '*';
    else {
      const ids = text
        .split(',')
        .map((id) => id.trim())
        .filter((id) => id !== '');
      if (ids.length > 0) resources[kind] = ids;
    }
  }
  return resources;
}

export function NewConnectionForm(props: {
  locale: Locale;
  disabled: boolean;
  onCreate: (request: NewConnection) => void;
}) {
  const { locale } = props;
  const [name, setName] = useState('Agent');
  const [scopes, setScopes] = useState<string[]>(DEFAULT_SCOPES);
  const [resources, setResources] = useState(DEFAULT_RESOURCES);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onCreate({ name, scopes, resources: parseResources(resources) });
  };
  const toggle = (scope: string) =>
    setScopes((current) => (current.includes(scope) ? current.filter((s) => s !== scope) : [...current, scope]));
  return (
    <form className="mcp-new-connection" data-testid="mcp-new-connection" onSubmit={submit}>
      <h3>{agentText('new_connection', locale)}</h3>
      <label>
        {agentText('name', locale)}
        <input required maxLength={NAME_LIMIT} value={name} onChange={(event) => setName(event.target.value)} />
      </label>
      <fieldset>
        <legend>{agentText('scopes', locale)}</legend>
        {SCOPES.map((scope) => (
          <label key={scope} className="mcp-scope">
            <input type="checkbox" checked={scopes.includes(scope)} onChange={() => toggle(scope)} />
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
              name={`resource-${kind}`}
              value={resources[kind]}
              onChange={(event) => setResources({ ...resources, [kind]: event.target.value })}
            />
          </label>
        ))}
      </fieldset>
      <button type="submit" className="primary" disabled={props.disabled || scopes.length === 0}>
        {agentText('create', locale)}
      </button>
    </form>
  );
}
