// The calendar's part of the first-run guide: which calendar providers are
// connected, and a connect that opens the accounts dialog on the provider's
// page and settles when the dialog closes.
import type { OnboardingAccounts } from '../shell/onboardingGuide';
import type { OnboardingProvider } from '../shell/onboardingWindow';
import { connectionsOf } from './connections';
import type { CalendarController } from './controller';
import { PROVIDERS, type Provider } from './types';

const PREFIX = 'calendar:';

export function calendarOnboardingArea(controller: CalendarController, showCalendar: () => void): OnboardingAccounts {
  const { store, view } = controller;
  return {
    state: () => {
      const connections = connectionsOf(store.getState().connections);
      return {
        connected: PROVIDERS.filter((p) => connections[p].enabled).map((p) => `${PREFIX}${p}` as OnboardingProvider),
        available: PROVIDERS.map((p) => `${PREFIX}${p}` as OnboardingProvider),
      };
    },
    subscribe: (listener) =>
      store.subscribe((next, previous) => {
        if (next.connections !== previous.connections) listener();
      }),
    connect: (provider) => {
      const page = provider.slice(PREFIX.length) as Provider;
      showCalendar();
      view.set({ accounts: page });
      return new Promise<void>((resolve) => {
        const stop = view.subscribe(() => {
          if (view.get().accounts === null) {
            stop();
            resolve();
          }
        });
      });
    },
  };
}
