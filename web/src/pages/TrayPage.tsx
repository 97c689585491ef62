import { useEffect, useState } from 'react';
import { invoke, isDesktopShell, listen } from '../ipc';
import { TrayView, type TrayActionSender, type TraySnapshot } from '../native/tray/TrayView';
import { currentLocale } from '../shell/i18n';
import '../native/tray/tray.css';

const TICK_MS = 1_000;

/** The web tray page in the window "tray": what the menu-bar item shows. */
export function TrayPage() {
  const [snapshot, setSnapshot] = useState<TraySnapshot | null>(null);
  const [now, setNow] = useState(() => Date.now());

  useEffect(() => {
    document.documentElement.classList.add('tray-window');
    if (!isDesktopShell()) return () => document.documentElement.classList.remove('tray-window');
    requestAnimationFrame(() => requestAnimationFrame(() => void invoke('tray_panel_ready').catch(() => undefined)));
    // Each snapshot comes with the time it is shown at: the clock may have stood still meanwhile.
    const show = (next: TraySnapshot) => {
      setSnapshot(next);
      setNow(Date.now());
    };
    invoke<TraySnapshot>('tray_snapshot').then(show, () => undefined);
    const stop = listen<TraySnapshot>('tray-snapshot', ({ payload }) => show(payload));
    return () => {
      document.documentElement.classList.remove('tray-window');
      void stop.then(
        (unlisten) => unlisten(),
        () => undefined,
      );
    };
  }, []);

  // The clock runs while the page shows and has the focus.
  useEffect(() => {
    let timer: ReturnType<typeof setInterval> | undefined;
    const update = () => {
      const active = document.visibilityState === 'visible' && document.hasFocus();
      if (document.visibilityState === 'visible') setNow(Date.now());
      if (active && timer === undefined) {
        setNow(Date.now());
        timer = setInterval(() => setNow(Date.now()), TICK_MS);
      } else if (!active && timer !== undefined) {
        clearInterval(timer);
        timer = undefined;
      }
    };
    update();
    window.addEventListener('focus', update);
    window.addEventListener('blur', update);
    document.addEventListener('visibilitychange', update);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', update);
      window.removeEventListener('blur', update);
      document.removeEventListener('visibilitychange', update);
    };
  }, []);

  const send: TrayActionSender = (action, event = null, text = null) =>
    void invoke('tray_action', { action, event, text }).catch(() => undefined);

  return (
    <section className="window-page tray-page" data-testid="page-tray">
      <TrayView snapshot={snapshot} now={now} locale={currentLocale()} send={send} />
    </section>
  );
}
