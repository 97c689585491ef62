import { useEffect, useMemo, useState } from 'react';
import { currentLocale, fixed, messageText } from '../shell/i18n';
import type { GuideAccountsState } from '../shell/onboardingGuide';
import { ONBOARDING_PROVIDERS, onboardingWindowService, type OnboardingProvider } from '../shell/onboardingWindow';
import { PRODUCT_NAME } from '../shell/productName';

const texts = {
  intro: fixed('Connect your calendars and task lists to get started.', '连接你的日历和任务清单，开始使用。'),
  connect: fixed('Connect', '连接'),
  connected: fixed('Connected', '已连接'),
  later: fixed('Later', '稍后'),
  done: fixed('Done', '完成'),
};

function connectedOf(state: unknown): OnboardingProvider[] {
  const connected = (state as Partial<GuideAccountsState> | null)?.connected;
  return Array.isArray(connected) ? connected : [];
}

/** The first-run guide's window: it reports to `main`, which runs the connections. */
export function OnboardingPage() {
  const service = useMemo(() => onboardingWindowService(), []);
  const [connected, setConnected] = useState<OnboardingProvider[]>([]);
  const locale = currentLocale();
  const text = (key: keyof typeof texts) => messageText(texts[key], locale);

  useEffect(() => {
    const stop = service.onAccounts((state) => setConnected(connectedOf(state)));
    service.ready().catch((error) => console.error('the onboarding window could not report ready', error));
    return stop;
  }, [service]);

  return (
    <section className="window-page onboarding" data-testid="page-onboarding">
      <h1>Welcome to {PRODUCT_NAME}</h1>
      <p>{text('intro')}</p>
      <ul className="onboarding-providers">
        {ONBOARDING_PROVIDERS.map((provider) => (
          <li key={provider}>
            <span>{provider}</span>
            {connected.includes(provider) ? (
              <span className="connected">{text('connected')}</span>
            ) : (
              <button type="button" onClick={() => void service.connect(provider)}>
                {text('connect')}
              </button>
            )}
          </li>
        ))}
      </ul>
      <div className="dialog-buttons">
        <button type="button" onClick={() => void service.close(false)}>
          {text('later')}
        </button>
        <button type="button" className="primary" onClick={() => void service.close(true)}>
          {text('done')}
        </button>
      </div>
    </section>
  );
}
