// The permission requests of the thread's running agent, one card each.
import { useSyncExternalStore } from 'react';
import type { Locale } from '../shell/i18n';
import type { ApprovalStore } from './approvals';
import { chatText } from './texts';
import { toolLabel } from './toolSteps';

export function ApprovalCards({ store, threadId, locale }: { store: ApprovalStore; threadId: string; locale: Locale }) {
  const entries = useSyncExternalStore(
    (listener) => store.subscribe(listener),
    () => store.entries(),
  );
  const mine = entries.filter((entry) => !entry.request.threadId || entry.request.threadId === threadId);
  if (mine.length === 0) return null;
  return (
    <div className="chat-approvals">
      {mine.map(({ request, busy, error }) => (
        <section key={`${request.runId}:${request.requestId}`} className="chat-approval" data-testid="chat-approval">
          <header>
            <strong>{chatText('approval_title', locale)}</strong>
            <span>{request.title || (request.toolName ? toolLabel(request.toolName, locale) : '')}</span>
          </header>
          {request.input && <pre className="chat-approval-input">{request.input}</pre>}
          <div className="chat-approval-options">
            {request.options.map((option) => (
              <button
                key={option.optionId}
                type="button"
                disabled={busy}
                className={option.kind?.startsWith('allow') ? 'primary' : undefined}
                onClick={() => void store.respond(request.runId, request.requestId, [option.optionId])}
              >
                {option.name ??
                  (option.kind?.startsWith('allow')
                    ? chatText('approval_allow', locale)
                    : option.kind?.startsWith('reject')
                      ? chatText('approval_reject', locale)
                      : option.optionId)}
              </button>
            ))}
          </div>
          {error && <p className="chat-error">{error}</p>}
        </section>
      ))}
    </div>
  );
}
