// The onboarding window: `main` opens, shows, hides and feeds it; its page
// reports back with "onboarding:*" events. Both sides live here so that the
// event names and payloads are defined once.
import { UnsupportedCapabilityError, emitTo, invoke, isDesktopShell, listen, type UnlistenFn } from '../ipc';
import { isAppStoreDistribution } from './distribution';
import { PRODUCT_NAME } from './productName';
import { stopLater } from './stopLater';
import { MAIN_LABEL, WINDOW_CAPABILITY, windowOp, type Appearance } from './windowService';

export const ONBOARDING_LABEL = 'onboarding';
export const ONBOARDING_ROUTE = '/onboarding';
export const ONBOARDING_WIDTH = 600;
export const ONBOARDING_HEIGHT = 640;

export const ONBOARDING_EVENTS = {
  ready: 'onboarding:ready',
  connect: 'onboarding:connect',
  closed: 'onboarding:closed',
  accounts: 'onboarding:accounts',
} as const;

/** What the shell sends a window whose page decides about closing it. */
export const CLOSE_REQUESTED_EVENT = 'zarp://close-requested';

export const ONBOARDING_PROVIDERS = [
  'calendar:google',
  'calendar:apple',
  'calendar:outlook',
  'calendar:caldav',
  'calendar:dida',
  'todo:reminders',
  'todo:microsoft-todo',
  'todo:google-tasks',
  'todo:todoist',
  'todo:dida',
] as const;

export type OnboardingProvider = (typeof ONBOARDING_PROVIDERS)[number];

export function isOnboardingProvider(value: unknown): value is OnboardingProvider {
  return typeof value === 'string' && (ONBOARDING_PROVIDERS as readonly string[]).includes(value);
}

/** The accounts' state that `main` sends; its shape belongs to the account areas. */
export type AccountsState = unknown;

export interface PhysicalPoint {
  x: number;
  y: number;
}
export interface PhysicalSize {
  width: number;
  height: number;
}

/** Logical position that centres the onboarding window over `main` (given in physical pixels). */
export function centredOverMain(position: PhysicalPoint, size: PhysicalSize, scale: number): PhysicalPoint {
  // Math.round rounds halves upwards, as the placement wants.
  return {
    x: Math.round(position.x / scale + (size.width / scale - ONBOARDING_WIDTH) / 2),
    y: Math.round(position.y / scale + (size.height / scale - ONBOARDING_HEIGHT) / 2),
  };
}

/** The glass background belongs to the direct distribution only. */
export function onboardingWindowOptions(
  placement: PhysicalPoint | null,
  appearance: Appearance,
  appStore: boolean = isAppStoreDistribution(),
) {
  return {
    label: ONBOARDING_LABEL,
    url: ONBOARDING_ROUTE,
    parent: MAIN_LABEL,
    title: PRODUCT_NAME,
    width: ONBOARDING_WIDTH,
    height: ONBOARDING_HEIGHT,
    ...(placement ? { x: placement.x, y: placement.y } : { center: true }),
    resizable: false,
    minimizable: false,
    maximizable: false,
    fullscreen: false,
    titleBarStyle: 'overlay',
    hiddenTitle: true,
    trafficLightPosition: { x: 18, y: 22 },
    visible: false,
    focus: true,
    dragDropEnabled: false,
    theme: appearance,
    ...(appStore ? {} : { transparent: true, windowEffects: { effects: ['hudWindow'], state: 'active' } }),
  };
}

export interface OnboardingRequestHandlers {
  ready(): void;
  connect(provider: OnboardingProvider): void;
  closed(completed: boolean): void;
}

export interface OnboardingWindowService {
  // Called by `main`.
  open(appearance: Appearance): Promise<void>;
  setVisible(visible: boolean): Promise<void>;
  onRequest(handlers: OnboardingRequestHandlers): () => void;
  sendAccounts(state: AccountsState): Promise<void>;
  // Called by the onboarding page.
  onAccounts(handler: (state: AccountsState) => void): () => void;
  ready(): Promise<void>;
  connect(provider: OnboardingProvider): Promise<void>;
  close(completed: boolean): Promise<void>;
}

async function windowExists(label: string): Promise<boolean> {
  const labels = await windowOp<string[]>('get_all_windows');
  return Array.isArray(labels) && labels.includes(label);
}

/** Stops every listener at once, also those whose registration is still on its way. */
function listenAll(registrations: Promise<UnlistenFn>[]): () => void {
  const stops = registrations.map(stopLater);
  return () => stops.forEach((stop) => stop());
}

function createDesktopService(): OnboardingWindowService {
  let closing = false;
  let opening: Promise<void> | null = null;

  async function openWindow(appearance: Appearance) {
    if (await windowExists(ONBOARDING_LABEL)) {
      await windowOp('show', { label: ONBOARDING_LABEL });
      await windowOp('set_focus', { label: ONBOARDING_LABEL });
      return;
    }
    let placement: PhysicalPoint | null = null;
    if (await windowExists(MAIN_LABEL)) {
      const [position, size, scale] = await Promise.all([
        windowOp<PhysicalPoint>('outer_position', { label: MAIN_LABEL }),
        windowOp<PhysicalSize>('outer_size', { label: MAIN_LABEL }),
        windowOp<number>('scale_factor', { label: MAIN_LABEL }),
      ]);
      placement = centredOverMain(position, size, scale || 1);
    }
    try {
      await invoke('plugin:webview|create_webview_window', { options: onboardingWindowOptions(placement, appearance) });
    } catch (payload) {
      throw new Error(typeof payload === 'string' ? payload : JSON.stringify(payload));
    }
  }

  return {
    open(appearance) {
      // Two opens at once would both find no window; the second joins the first.
      opening ??= openWindow(appearance).finally(() => (opening = null));
      return opening;
    },
    async setVisible(visible) {
      if (!(await windowExists(ONBOARDING_LABEL))) return;
      if (visible) {
        await windowOp('show', { label: ONBOARDING_LABEL });
        await windowOp('set_focus', { label: ONBOARDING_LABEL });
      } else {
        await windowOp('hide', { label: ONBOARDING_LABEL });
        await windowOp('set_focus', { label: MAIN_LABEL });
      }
    },
    onRequest(handlers) {
      return listenAll([
        listen(ONBOARDING_EVENTS.ready, () => handlers.ready()),
        listen<unknown>(ONBOARDING_EVENTS.connect, ({ payload }) => {
          if (isOnboardingProvider(payload)) handlers.connect(payload);
        }),
        listen<unknown>(ONBOARDING_EVENTS.closed, ({ payload }) => handlers.closed(payload === true)),
      ]);
    },
    async sendAccounts(state) {
      if (await windowExists(ONBOARDING_LABEL)) await emitTo(ONBOARDING_LABEL, ONBOARDING_EVENTS.accounts, state);
    },
    onAccounts(handler) {
      return listenAll([listen(ONBOARDING_EVENTS.accounts, ({ payload }) => handler(payload))]);
    },
    async ready() {
      await listen(CLOSE_REQUESTED_EVENT, () => {
        // The user closes the window: tell `main` unless `close` already did.
        const told = closing ? Promise.resolve() : emitTo(MAIN_LABEL, ONBOARDING_EVENTS.closed, false);
        closing = true;
        void told.catch(() => undefined).then(() => windowOp('destroy').catch(() => undefined));
      });
      await emitTo(MAIN_LABEL, ONBOARDING_EVENTS.ready);
      await windowOp('show');
      await windowOp('set_focus');
    },
    async connect(provider) {
      await emitTo(MAIN_LABEL, ONBOARDING_EVENTS.connect, provider);
    },
    async close(completed) {
      if (closing) return;
      closing = true;
      await emitTo(MAIN_LABEL, ONBOARDING_EVENTS.closed, completed).catch(() => undefined);
      await windowOp('destroy');
    },
  };
}

const pageService: OnboardingWindowService = {
  open: () => Promise.reject(new UnsupportedCapabilityError(WINDOW_CAPABILITY)),
  setVisible: () => Promise.resolve(),
  onRequest: () => () => undefined,
  sendAccounts: () => Promise.resolve(),
  onAccounts: () => () => undefined,
  ready: () => Promise.resolve(),
  connect: () => Promise.reject(new UnsupportedCapabilityError(WINDOW_CAPABILITY)),
  close: () => Promise.resolve(),
};

/** A service with its own state (the closing mark, the open in progress). */
export function createOnboardingWindowService(desktop: boolean = isDesktopShell()): OnboardingWindowService {
  return desktop ? createDesktopService() : pageService;
}

let pageWide: OnboardingWindowService | undefined;

/** The page's one service: every caller in a page shares its state. */
export function onboardingWindowService(): OnboardingWindowService {
  return (pageWide ??= createOnboardingWindowService());
}
