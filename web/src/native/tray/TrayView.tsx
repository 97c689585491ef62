// The content of the web tray page: the plugin timer, the current event, the
// next events, a capture field and the way back to the main window.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { messageText, type Locale } from '../../shell/i18n';
import { rowEnd, rowStart, type TrayRow } from './agenda';
import { pluginFocusKey, type PluginFocusRecord } from './pluginFocus';
import { trayTexts } from './texts';

export interface TraySnapshot {
  focus: TrayRow | null;
  upcoming: TrayRow[];
  pluginFocus: PluginFocusRecord | null;
}

export type TrayActionSender = (action: string, event?: TrayRow | null, text?: string | null) => void;

const CATEGORY_COLORS: Record<string, string> = {
  focus: '#2383e2',
  meeting: '#7a5bc7',
  life: '#288c57',
  admin: '#d9772b',
};

export function rowColor(row: Pick<TrayRow, 'color' | 'category'>): string {
  return row.color ?? CATEGORY_COLORS[row.category ?? ''] ?? CATEGORY_COLORS.focus;
}

export function clockText(minutes: number): string {
  const m = ((minutes % 1440) + 1440) % 1440;
  return `${String(Math.floor(m / 60)).padStart(2, '0')}:${String(m % 60).padStart(2, '0')}`;
}

/** Minutes and seconds left, seconds rounded up; minutes may pass 59. */
export function countdownText(ms: number): string {
  const seconds = Math.ceil(Math.max(0, ms) / 1000);
  return `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
}

export function timeLeft(focus: PluginFocusRecord, now: number): number {
  return focus.status === 'running' ? Math.max(0, (focus.deadline ?? now) - now) : focus.remainingMs;
}

export function TrayView({
  snapshot,
  now,
  locale,
  send,
}: {
  snapshot: TraySnapshot | null;
  now: number;
  locale: Locale;
  send: TrayActionSender;
}) {
  const t = (message: (typeof trayTexts)[keyof typeof trayTexts], vars = {}) => messageText(message, locale, vars);
  const [capture, setCapture] = useState('');
  const captureField = useRef<HTMLInputElement>(null);
  // The window's focus and Control-Command-C put the cursor in the capture field.
  useEffect(() => {
    const focusCapture = () => captureField.current?.focus();
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.ctrlKey && event.metaKey && event.key.toLowerCase() === 'c') {
        event.preventDefault();
        focusCapture();
      }
    };
    window.addEventListener('focus', focusCapture);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('focus', focusCapture);
      window.removeEventListener('keydown', onKey);
    };
  }, []);
  if (!snapshot) {
    return (
      <div className="tray-panel" data-testid="tray-skeleton" aria-busy="true">
        <div className="tray-skeleton-card" />
        <div className="tray-skeleton-row" />
        <div className="tray-skeleton-row" />
      </div>
    );
  }
  const plugin = snapshot.pluginFocus;
  const left = plugin ? timeLeft(plugin, now) : 0;
  const key = plugin ? pluginFocusKey(plugin) : null;
  const focus = snapshot.focus;
  const onCaptureKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    const text = capture.trim();
    if (text === '') return;
    send('capture', null, text);
    setCapture('');
  };
  return (
    <div className="tray-panel">
      {plugin && left > 0 && (
        <section className="tray-card tray-timer" data-testid="tray-timer">
          <button type="button" className="tray-timer-open" onClick={() => send('plugin-open', null, key)}>
            <span className="tray-timer-title">{plugin.title.trim() || t(trayTexts.defaultTimer)}</span>
            <span className="tray-timer-left" data-testid="tray-timer-left">
              {plugin.status === 'paused' ? `${t(trayTexts.paused)} · ` : ''}
              {countdownText(left)}
            </span>
          </button>
          <div className="tray-buttons">
            {plugin.status === 'running' ? (
              <button type="button" onClick={() => send('plugin-pause', null, key)}>
                {t(trayTexts.pause)}
              </button>
            ) : (
              <button type="button" onClick={() => send('plugin-resume', null, key)}>
                {t(trayTexts.resume)}
              </button>
            )}
            <button type="button" onClick={() => send('plugin-finish', null, key)}>
              {t(trayTexts.finish)}
            </button>
          </div>
        </section>
      )}
      <section className="tray-card tray-focus" data-testid="tray-focus">
        {focus ? (
          <FocusCard row={focus} now={now} locale={locale} send={send} />
        ) : (
          <p className="tray-empty">{t(trayTexts.nothingToday)}</p>
        )}
      </section>
      <section className="tray-upcoming" data-testid="tray-upcoming">
        {snapshot.upcoming.length === 0 ? (
          <p className="tray-empty">{t(trayTexts.nothingComing)}</p>
        ) : (
          <ul>
            {snapshot.upcoming.map((row) => (
              <li key={row.id}>
                <button type="button" className="tray-row" onClick={() => send('open-event', row)}>
                  <span className="tray-dot" style={{ background: rowColor(row) }} />
                  <span className="tray-row-time">{clockText(row.startMin)}</span>
                  <span className="tray-row-title" data-testid="tray-upcoming-title">
                    {row.title}
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
      <input
        ref={captureField}
        className="tray-capture"
        data-testid="tray-capture"
        placeholder={t(trayTexts.capture)}
        value={capture}
        onChange={(event) => setCapture(event.target.value)}
        onKeyDown={onCaptureKey}
      />
      <footer className="tray-footer">
        <button type="button" onClick={() => send('open')}>
          {t(trayTexts.open)}
        </button>
        <button type="button" onClick={() => send('settings')}>
          {t(trayTexts.settings)}
        </button>
      </footer>
    </div>
  );
}

function FocusCard({ row, now, locale, send }: { row: TrayRow; now: number; locale: Locale; send: TrayActionSender }) {
  const start = rowStart(row);
  const end = rowEnd(row);
  const running = start <= now && now < end;
  const share = end > start ? Math.min(1, Math.max(0, (now - start) / (end - start))) : 0;
  const times = `${clockText(row.startMin)}–${clockText(row.endMin)}`;
  const left = Math.max(1, Math.ceil((end - now) / 60_000));
  return (
    <>
      <p className="tray-focus-state">{messageText(running ? trayTexts.inProgress : trayTexts.upNext, locale)}</p>
      <p className="tray-focus-times">
        {running ? `${times} · ${messageText(trayTexts.minutesLeft, locale, { count: left })}` : times}
      </p>
      <h2 className="tray-focus-title" data-testid="tray-focus-title">
        <span className="tray-dot" style={{ background: rowColor(row) }} />
        {row.title}
      </h2>
      <div className="tray-progress" role="progressbar" aria-valuenow={Math.round(share * 100)}>
        <div style={{ width: `${share * 100}%`, background: rowColor(row) }} />
      </div>
      <div className="tray-buttons">
        <button type="button" className="primary" data-testid="tray-start-focus" onClick={() => send('focus', row)}>
          {messageText(trayTexts.startFocus, locale)}
        </button>
        <button type="button" data-testid="tray-ask-defer" onClick={() => send('defer', row)}>
          {messageText(trayTexts.askDefer, locale)}
        </button>
      </div>
    </>
  );
}
