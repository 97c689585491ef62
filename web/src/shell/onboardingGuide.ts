// The main window's side of the first-run guide: it opens the onboarding
// window, answers its requests and records how the guide ended.
import { isDarkTheme, resolveTheme, type ThemeName } from './theme';
import type { Appearance } from './windowService';
import type { AccountsState, OnboardingProvider, OnboardingWindowService } from './onboardingWindow';

export const PERMISSION_GUIDE_KEY = 'zarp-calendar.permission-guide';
export const PERMISSION_GUIDE_VERSION = 2;
export const PERMISSION_GUIDE_FINISHED_EVENT = 'zarp:permission-guide:finished';
export const PERMISSION_GUIDE_START_EVENT = 'zarp:permission-guide:start';

export interface PermissionGuideRecord {
  status: 'completed' | 'skipped';
  version: number;
  at: string;
}

export function readPermissionGuide(storage: () => Storage = () => localStorage): PermissionGuideRecord | null {
  try {
    const parsed: unknown = JSON.parse(storage().getItem(PERMISSION_GUIDE_KEY) ?? 'null');
    // Only the current version's record means the guide has run: an older
    // guide never showed the permission steps.
    const record = parsed as Partial<PermissionGuideRecord> | null;
    if (
      record &&
      typeof record === 'object' &&
      record.version === PERMISSION_GUIDE_VERSION &&
      (record.status === 'completed' || record.status === 'skipped')
    )
      return record as PermissionGuideRecord;
  } catch {
    // A damaged record counts as none.
  }
  return null;
}

/** Stores how the guide ended, then tells the main window's tour that it may start. */
export function writePermissionGuideOutcome(
  completed: boolean,
  deps: { storage?: () => Storage; win?: Window; now?: () => Date } = {},
): void {
  const record: PermissionGuideRecord = {
    status: completed ? 'completed' : 'skipped',
    version: PERMISSION_GUIDE_VERSION,
    at: (deps.now ?? (() => new Date()))().toISOString(),
  };
  try {
    (deps.storage ?? (() => localStorage))().setItem(PERMISSION_GUIDE_KEY, JSON.stringify(record));
  } catch {
    // Not stored: the guide is offered again next time.
  }
  (deps.win ?? window).dispatchEvent(new Event(PERMISSION_GUIDE_FINISHED_EVENT));
}

/** What the account areas give the guide: their state, its changes and their connection flows. */
export interface OnboardingAccounts {
  state(): AccountsState;
  subscribe(listener: () => void): () => void;
  /** Runs the provider's connection flow in `main`; settles when it has ended. */
  connect(provider: OnboardingProvider): Promise<unknown>;
}

export interface OnboardingGuideDeps {
  service: OnboardingWindowService;
  accounts: OnboardingAccounts;
  storage?: () => Storage;
  win?: Window;
  now?: () => Date;
}

/** "auto" leaves the window to the system's appearance; other themes fix it. */
export function appearanceOfTheme(theme: ThemeName): Appearance {
  if (theme === 'auto') return null;
  return isDarkTheme(resolveTheme(theme, false)) ? 'dark' : 'light';
}

export interface OnboardingGuide {
  open(theme: ThemeName): Promise<void>;
  isOpen(): boolean;
}

export function createOnboardingGuide(deps: OnboardingGuideDeps): OnboardingGuide {
  const storage = deps.storage ?? (() => localStorage);
  const win = deps.win ?? window;
  const now = deps.now ?? (() => new Date());
  let stopListeners: (() => void) | null = null;
  let stopAccounts: (() => void) | null = null;
  let open = false;

  const send = () => void deps.service.sendAccounts(deps.accounts.state()).catch(() => undefined);

  function stop() {
    stopListeners?.();
    stopAccounts?.();
    stopListeners = stopAccounts = null;
  }

  function finished(completed: boolean) {
    writePermissionGuideOutcome(completed, { storage, win, now });
    stop();
    open = false;
  }

  async function connect(provider: OnboardingProvider) {
    await deps.service.setVisible(false).catch(() => undefined);
    try {
      await deps.accounts.connect(provider);
    } catch {
      // The connection flow shows its own failure in `main`.
    }
    await deps.service.setVisible(true).catch(() => undefined);
    send();
  }

  return {
    async open(theme) {
      stop();
      stopListeners = deps.service.onRequest({
        ready() {
          send();
          stopAccounts ??= deps.accounts.subscribe(send);
        },
        connect: (provider) => void connect(provider),
        closed: finished,
      });
      try {
        await deps.service.open(appearanceOfTheme(theme));
        open = true;
      } catch (error) {
        stop();
        throw error;
      }
    },
    isOpen: () => open,
  };
}

/** The accounts' state as the guide shows it; the account areas fill it in. */
export interface GuideAccountsState {
  connected: OnboardingProvider[];
  /** Providers whose connection flow this build has; absent: every provider. */
  available?: OnboardingProvider[];
}

let accountsSource: OnboardingAccounts = {
  state: (): GuideAccountsState => ({ connected: [] }),
  subscribe: () => () => undefined,
  connect: () => Promise.resolve(),
};

/** The calendar and task areas register their accounts and connection flows here. */
export function setOnboardingAccounts(source: OnboardingAccounts): void {
  accountsSource = source;
}

const areas = new Map<string, OnboardingAccounts>();

function areaState(area: OnboardingAccounts): GuideAccountsState {
  const state = area.state() as Partial<GuideAccountsState> | null;
  return { connected: state?.connected ?? [], available: state?.available ?? [] };
}

/**
 * One account area (calendar, tasks) among several: the guide sees their
 * states together, and a connect goes to the area that offers the provider.
 * A provider no area offers is left out of `available`, which the guide's
 * window shows as not built yet.
 */
export function setOnboardingArea(name: string, area: OnboardingAccounts): void {
  areas.set(name, area);
  setOnboardingAccounts({
    state: (): GuideAccountsState => {
      const states = [...areas.values()].map(areaState);
      return {
        connected: states.flatMap((state) => state.connected),
        available: states.flatMap((state) => state.available ?? []),
      };
    },
    subscribe: (listener) => {
      const stops = [...areas.values()].map((a) => a.subscribe(listener));
      return () => stops.forEach((stop) => stop());
    },
    connect: (provider) => {
      const owner = [...areas.values()].find((a) => areaState(a).available?.includes(provider));
      return owner ? owner.connect(provider) : Promise.reject(new Error(`no connection flow for ${provider}`));
    },
  });
}

export function onboardingAccounts(): OnboardingAccounts {
  return accountsSource;
}
