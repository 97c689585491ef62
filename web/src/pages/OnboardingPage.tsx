import { useEffect, useState } from 'react';
import { currentLocale } from '../shell/i18n';
import type { GuideAccountsState } from '../shell/onboardingGuide';
import { ONBOARDING_PROVIDERS, onboardingWindowService, type OnboardingProvider } from '../shell/onboardingWindow';
import { onboardingUnavailableText, providerName, shellText } from '../shell/texts';

function connectedOf(state: unknown): OnboardingProvider[] {
  const connected = (state as Partial<GuideAccountsState> | null)?.connected;
  return Array.isArray(connected) ? connected : [];
}

/** The providers `main` can connect; null when it does not say (then every one). */
function availableOf(state: unknown): OnboardingProvider[] | null {
  const available = (state as Partial<GuideAccountsState> | null)?.available;
  return Array.isArray(available) ? available : null;
}

/** The first-run guide's window: it reports to `main`, which runs the connections. */
export function OnboardingPage() {
  const service = onboardingWindowService();
  const [connected, setConnected] = useState<OnboardingProvider[]>([]);
  const [available, setAvailable] = useState<OnboardingProvider[] | null>(null);
  const [unavailable, setUnavailable] = useState<OnboardingProvider | null>(null);
  const locale = currentLocale();

  useEffect(() => {
    const stop = service.onAccounts((state) => {
      setConnected(connectedOf(state));
      setAvailable(availableOf(state));
    });
    service.ready().catch((error) => console.error('the onboarding window could not report ready', error));
    return stop;
  }, [service]);

  return (
    <section className="window-page onboarding" data-testid="page-onboarding">
      <h1>{shellText('onboarding_title', locale)}</h1>
      <p>{shellText('onboarding_intro', locale)}</p>
      <ul className="onboarding-providers">
        {ONBOARDING_PROVIDERS.map((provider) => (
          <li key={provider}>
            <span>{providerName(provider, locale)}</span>
            {connected.includes(provider) ? (
              <span className="connected">{shellText('onboarding_connected', locale)}</span>
            ) : (
              <button
                type="button"
                onClick={() => {
                  if (available !== null && !available.includes(provider)) {
                    setUnavailable(provider);
                    return;
                  }
                  setUnavailable(null);
                  void service.connect(provider);
                }}
              >
                {shellText('onboarding_connect', locale)}
              </button>
            )}
            {unavailable === provider && (
              <p className="onboarding-unavailable" role="status" data-testid="onboarding-unavailable">
                {onboardingUnavailableText(provider, locale)}
              </p>
            )}
          </li>
        ))}
      </ul>
      <div className="dialog-buttons">
        <button type="button" onClick={() => void service.close(false)}>
          {shellText('onboarding_later', locale)}
        </button>
        <button type="button" className="primary" onClick={() => void service.close(true)}>
          {shellText('onboarding_done', locale)}
        </button>
      </div>
    </section>
  );
}
