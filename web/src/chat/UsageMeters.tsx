// The usage limits of the chosen command-line agent's account: read on show,
// every minute, when the window gains focus and after each run.
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../ipc';
import type { Locale } from '../shell/i18n';
import { cliAgentName } from './assistant';
import { chatText } from './texts';
import { USAGE_AGENTS, noUsageText, planText, rateLimitsOf, windowView, type RateLimits } from './usageLimits';

const EVERY_MS = 60_000;

export function UsageMeters({ agentId, locale, refreshKey }: { agentId: string; locale: Locale; refreshKey: number }) {
  const [limits, setLimits] = useState<RateLimits | null | undefined>(undefined);
  const read = useCallback(() => {
    invoke('agent_rate_limits', { agentId }).then(
      (value) => setLimits(rateLimitsOf(value)),
      () => setLimits(null),
    );
  }, [agentId]);

  useEffect(() => {
    read();
    const timer = setInterval(read, EVERY_MS);
    window.addEventListener('focus', read);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', read);
    };
  }, [read, refreshKey]);

  if (!(USAGE_AGENTS as readonly string[]).includes(agentId) || limits === undefined) return null;
  const name = cliAgentName(agentId);
  const now = Date.now() / 1000;
  return (
    <section className="chat-usage" data-testid="chat-usage">
      <header>
        <strong>{chatText('usage', locale)}</strong> <span>{name}</span>
        {limits?.plan && <span className="chat-usage-plan">{planText(limits.plan)}</span>}
      </header>
      {limits === null ? (
        <p className="chat-muted">{noUsageText(name, locale)}</p>
      ) : (
        limits.windows.map((window, i) => {
          const view = windowView(window, now, locale);
          return (
            <div key={i} className="chat-meter">
              <div className="chat-meter-line">
                <span>{view.label}</span>
                <span>{view.used}</span>
              </div>
              <div className={`chat-meter-bar ${view.tone}`}>
                <span style={{ width: `${view.percent}%` }} />
              </div>
              {view.reset && <div className="chat-muted">{view.reset}</div>}
            </div>
          );
        })
      )}
    </section>
  );
}
