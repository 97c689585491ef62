import type { Locale } from '../../shell/i18n';
import { agentText } from '../texts';

/** One change set waiting for the user, local or from a cloud connection. */
export interface PendingApproval {
  key: string;
  id: string;
  connectionId: string;
  summary?: string;
  source?: string;
  timeZone?: string;
  changes?: unknown;
  expiresAt: number;
  cloud: boolean;
}

export function PendingApprovals(props: {
  locale: Locale;
  approvals: readonly PendingApproval[];
  selected: string | null;
  now: number;
  disabled: boolean;
  onDecide: (approval: PendingApproval, approve: boolean) => void;
}) {
  const { locale } = props;
  return (
    <section className="mcp-approvals" data-testid="mcp-approvals">
      <h3>{agentText('approvals', locale)}</h3>
      {props.approvals.length === 0 && <p className="hint">{agentText('no_approvals', locale)}</p>}
      {props.approvals.map((approval) => {
        const expired = approval.expiresAt <= props.now;
        return (
          <article
            key={approval.key}
            className="mcp-approval"
            data-testid="mcp-approval"
            data-selected={approval.id === props.selected}
            aria-current={approval.id === props.selected ? 'true' : undefined}
          >
            <h4>{approval.summary}</h4>
            <dl>
              <dt>{agentText('source', locale)}</dt>
              <dd>{approval.source}</dd>
              <dt>{agentText('connection', locale)}</dt>
              <dd>{approval.connectionId}</dd>
              <dt>{agentText('time_zone', locale)}</dt>
              <dd>{approval.timeZone ?? '—'}</dd>
            </dl>
            <pre>{JSON.stringify(approval.changes ?? [], null, 2)}</pre>
            <button
              type="button"
              className="primary"
              disabled={props.disabled || expired}
              onClick={() => props.onDecide(approval, true)}
            >
              {agentText('approve', locale)}
            </button>
            <button type="button" disabled={props.disabled || expired} onClick={() => props.onDecide(approval, false)}>
              {agentText('reject', locale)}
            </button>
          </article>
        );
      })}
    </section>
  );
}
