// The main window's side of the guide: it opens the guide on a first run
// (in the onboarding window when it can, else as a dialog) and whenever
// another part of the front end asks for it, and records how it ended.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import {
  createOnboardingGuide,
  onboardingAccounts,
  PERMISSION_GUIDE_START_EVENT,
  readPermissionGuide,
  writePermissionGuideOutcome,
  type OnboardingGuide,
} from '../shell/onboardingGuide';
import { afterFirstPaint } from '../shell/firstPaint';
import { onboardingWindowService, type OnboardingProvider } from '../shell/onboardingWindow';
import { readStoredTheme } from '../shell/theme';
import { permissionClient, type PermissionClient } from './permissionClient';
import { isSettled, snapshotOf, stepsFor, type GuideAccounts } from './guideSteps';
import { PermissionGuideFlow } from './PermissionGuideFlow';
import { usePermissionGuide, type GuideDeps } from './usePermissionGuide';

export const FIRST_RUN_DELAY_MS = 600;

/** Opens the guide from anywhere in the front end (the settings page does). */
export function openPermissionGuide(win: Window = window): void {
  win.dispatchEvent(new Event(PERMISSION_GUIDE_START_EVENT));
}

function useAccountsSnapshot() {
  const accounts = onboardingAccounts();
  const cache = useRef<{ raw: string; snapshot: ReturnType<typeof snapshotOf> } | null>(null);
  return useSyncExternalStore(
    (listener) => accounts.subscribe(listener),
    () => {
      const snapshot = snapshotOf(accounts.state());
      const raw = JSON.stringify(snapshot);
      if (cache.current?.raw !== raw) cache.current = { raw, snapshot };
      return cache.current.snapshot;
    },
  );
}

/**
 * Mounted by the main window's layout, which the page creates with its
 * workspace already made: the first run's delay counts from the first paint.
 */
export function PermissionGuideHost({
  client = permissionClient(),
  deps = {},
}: {
  client?: PermissionClient;
  deps?: GuideDeps;
}) {
  if (!client.available) return null;
  return <Host deps={{ ...deps, client }} />;
}

function Host({ deps }: { deps: GuideDeps }) {
  const snapshot = useAccountsSnapshot();
  const [dialog, setDialog] = useState(false);
  const [connecting, setConnecting] = useState(false);
  const windowGuide = useRef<OnboardingGuide | null>(null);

  const connect = useCallback((id: OnboardingProvider) => {
    setConnecting(true);
    void onboardingAccounts()
      .connect(id)
      .catch(() => undefined)
      .finally(() => setConnecting(false));
  }, []);
  const accounts: GuideAccounts = { snapshot, connect };
  const guide = usePermissionGuide(dialog, accounts, deps);
  const guideRef = useRef(guide);
  guideRef.current = guide;

  const open = useCallback(async (firstRun: boolean) => {
    const current = guideRef.current;
    const states = await current.refresh().catch(() => current.statuses);
    if (firstRun && stepsFor(states.agents !== 'unsupported').every((step) => isSettled(states[step]))) {
      writePermissionGuideOutcome(true);
      return;
    }
    const service = onboardingWindowService();
    if (windowGuide.current?.isOpen()) {
      await service.setVisible(true).catch(() => undefined);
      return;
    }
    if (firstRun) {
      windowGuide.current ??= createOnboardingGuide({ service, accounts: onboardingAccounts() });
      try {
        await windowGuide.current.open(readStoredTheme());
        return;
      } catch (error) {
        console.error('permission guide window', error);
      }
    }
    current.start(firstRun ? -2 : -1);
    setDialog(true);
  }, []);

  useEffect(() => {
    // The guide's window would load beside `main` while it starts: the first
    // run's delay counts from `main`'s first paint.
    let timer: ReturnType<typeof setTimeout> | undefined;
    const cancelWait = afterFirstPaint(() => {
      timer = setTimeout(() => {
        if (readPermissionGuide() === null) open(true).catch((error) => console.error('permission guide', error));
      }, FIRST_RUN_DELAY_MS);
    });
    const onStart = () => void open(false).catch((error) => console.error('permission guide', error));
    window.addEventListener(PERMISSION_GUIDE_START_EVENT, onStart);
    return () => {
      cancelWait();
      clearTimeout(timer);
      window.removeEventListener(PERMISSION_GUIDE_START_EVENT, onStart);
    };
  }, [open]);

  const close = (finished: boolean) => {
    writePermissionGuideOutcome(finished);
    guide.stopWaiting();
    setDialog(false);
  };

  if (!dialog) return null;
  const width = Math.min(600, window.innerWidth - 32);
  const height = Math.min(640, window.innerHeight - 32);
  return (
    <div
      className="pg-dialog-backdrop"
      onClick={(event) => event.target === event.currentTarget && !connecting && close(guide.summary)}
    >
      <div
        className="pg-dialog"
        role="dialog"
        aria-modal="true"
        style={{ width, height }}
        onKeyDown={(event) => {
          if (event.key === 'Escape' && !connecting) close(guide.summary);
        }}
      >
        <PermissionGuideFlow variant="dialog" guide={guide} onClose={close} />
      </div>
    </div>
  );
}
