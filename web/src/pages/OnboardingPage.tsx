import { useEffect, useMemo, useState } from 'react';
import { PermissionGuideFlow } from '../permissions/PermissionGuideFlow';
import { snapshotOf, type AccountsSnapshot, type GuideAccounts } from '../permissions/guideSteps';
import { usePermissionGuide } from '../permissions/usePermissionGuide';
import { currentLocale } from '../shell/i18n';
import { onboardingWindowService, type OnboardingProvider } from '../shell/onboardingWindow';
import { onboardingUnavailableText } from '../shell/texts';

// A hidden window may draw no frames at all (WebKitGTK does not for an
// unmapped view): a frame, or a short wait when none comes.
const nextFrame = () =>
  new Promise<void>((resolve) => {
    requestAnimationFrame(() => resolve());
    setTimeout(resolve, 100);
  });

/** The first-run guide's own window: `main` runs the connections and records the outcome. */
export function OnboardingPage() {
  const service = onboardingWindowService();
  const [snapshot, setSnapshot] = useState<AccountsSnapshot | null>(null);
  // Providers `main` can connect; null when it does not say (then every one).
  const [available, setAvailable] = useState<OnboardingProvider[] | null>(null);
  const [unavailable, setUnavailable] = useState<OnboardingProvider | null>(null);
  const [shown, setShown] = useState(false);
  const accounts: GuideAccounts = useMemo(
    () => ({
      snapshot,
      connect: (id) => {
        if (available !== null && !available.includes(id)) return setUnavailable(id);
        setUnavailable(null);
        void service.connect(id).catch(() => undefined);
      },
    }),
    [snapshot, available, service],
  );
  const guide = usePermissionGuide(shown, accounts);
  const { refresh, start } = guide;

  useEffect(() => {
    document.documentElement.style.background = 'transparent';
    document.body.style.background = 'transparent';
    const stop = service.onAccounts((state) => {
      setSnapshot(snapshotOf(state));
      const list = (state as { available?: unknown } | null)?.available;
      setAvailable(Array.isArray(list) ? (list as OnboardingProvider[]) : null);
    });
    let cancelled = false;
    (async () => {
      await refresh().catch(() => undefined);
      await nextFrame();
      await nextFrame();
      await service.ready();
      if (cancelled) return;
      start(-2);
      setShown(true);
    })().catch((error) => console.error('permission guide window', error));
    return () => {
      cancelled = true;
      stop();
    };
    // Once per window: the steps above run when the page opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [service]);

  return (
    <section className="window-page onboarding" data-testid="page-onboarding">
      {shown && (
        <PermissionGuideFlow
          variant="window"
          guide={guide}
          onClose={(finished) => void service.close(finished).catch(() => undefined)}
        />
      )}
      {unavailable && (
        <p className="onboarding-unavailable" role="status" data-testid="onboarding-unavailable">
          {onboardingUnavailableText(unavailable, currentLocale())}
        </p>
      )}
    </section>
  );
}
