// "Add Calendar Account": connects, shows and disconnects the five calendar
// sources and chooses which of their calendars are shown.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { isDesktopShell } from '../ipc';
import type { Workspace } from '../workspace/workspace';
import { useStoreValue } from '../workspace/WorkspaceProvider';
import type { ConnectStage } from './client';
import { connectionsOf } from './connections';
import { ExternalLink } from './ExternalLink';
import { ACCOUNT_PAGES } from './externalLink';
import { translateFailure, type CalendarController } from './controller';
import { providerLabel } from './providerLabel';
import { calendarText, type CalendarTextKey } from './texts';
import type { Provider } from './types';
import { useView } from './viewStore';

export type AccountsPage = 'pick' | Provider;

const PICK_ORDER: Provider[] = ['google', 'apple', 'outlook', 'dida', 'caldav'];

const CONNECT_TITLE: Record<Provider, CalendarTextKey> = {
  google: 'connect_google',
  apple: 'connect_apple',
  outlook: 'connect_outlook',
  caldav: 'connect_caldav',
  dida: 'connect_dida',
};
const DESCRIPTION: Record<Provider, CalendarTextKey> = {
  google: 'describe_google',
  apple: 'describe_apple',
  outlook: 'describe_outlook',
  caldav: 'describe_caldav',
  dida: 'describe_dida',
};

interface Props {
  workspace: Workspace;
  controller: CalendarController;
  page: AccountsPage;
  onPage: (page: AccountsPage) => void;
  onClose: () => void;
}

export function ConnectionsDialog({ workspace, controller, page, onPage, onClose }: Props) {
  const raw = useStoreValue(workspace, (state) => state.connections);
  const connections = connectionsOf(raw);
  const syncError = useView(controller.view, (s) => s.syncError);
  const [busy, setBusy] = useState<'connect' | 'disconnect' | 'reimport' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [fields, setFields] = useState({
    appleId: '',
    appPassword: '',
    serverUrl: '',
    username: '',
    password: '',
    subscription: '',
  });
  const [confirming, setConfirming] = useState<'disconnect' | 'reimport' | null>(null);
  const [stage, setStage] = useState<ConnectStage | null>(null);
  const [checking, setChecking] = useState(false);
  const dialog = useRef<HTMLDivElement>(null);
  // The dialog takes the focus when it opens, so that its keys (Escape) are its own.
  useEffect(() => {
    if (!dialog.current?.contains(document.activeElement)) dialog.current?.focus();
  }, []);

  useEffect(() => {
    setError(null);
    setConfirming(null);
    setStage(null);
    if (page === 'pick' || !isDesktopShell()) return;
    // A Dida365 subscription is only refreshed once connected.
    if (page === 'dida' && !connectionsOf(workspace.store.getState().connections).dida.enabled) return;
    let open = true;
    setChecking(true);
    void controller.connections.refresh(page).finally(() => open && setChecking(false));
    return () => {
      open = false;
      setChecking(false);
    };
  }, [page, controller, workspace]);

  // Passwords never outlive the dialog.
  useEffect(() => () => setFields((f) => ({ ...f, appPassword: '', password: '' })), []);

  async function run(kind: 'connect' | 'disconnect' | 'reimport', action: () => Promise<void>) {
    if (!isDesktopShell()) {
      setError(calendarText('connect_refused_browser'));
      return;
    }
    setBusy(kind);
    setError(null);
    try {
      await action();
      if (kind === 'connect') setFields((f) => ({ ...f, appPassword: '', password: '' }));
    } catch (failure) {
      setError(translateFailure(failure));
    } finally {
      setBusy(null);
      setStage(null);
      setConfirming(null);
    }
  }

  const connect = (provider: Provider) => (event?: FormEvent) => {
    event?.preventDefault();
    const actions = controller.connections;
    void run('connect', () => {
      switch (provider) {
        case 'google':
        case 'outlook':
          return actions.oauth(provider, setStage);
        case 'apple':
          return actions.apple(fields.appleId.trim(), fields.appPassword);
        case 'caldav':
          return actions.caldav(fields.serverUrl.trim(), fields.username, fields.password);
        case 'dida':
          return actions.dida(fields.subscription);
      }
    });
  };

  const field = (key: keyof typeof fields, label: CalendarTextKey, type = 'text', placeholder?: string) => (
    <label>
      {calendarText(label)}
      <input
        type={type}
        data-testid={`calendar-account-${key}`}
        value={fields[key]}
        placeholder={placeholder}
        autoComplete="off"
        onChange={(e) => setFields({ ...fields, [key]: e.target.value })}
      />
    </label>
  );

  let content: JSX.Element;
  if (page === 'pick') {
    content = (
      <>
        <h2>{calendarText('add_account')}</h2>
        <p>{calendarText('add_account_intro')}</p>
        <ul className="calendar-account-list">
          {PICK_ORDER.map((provider) => {
            const connection = connections[provider];
            const readOnly = provider === 'caldav' || provider === 'dida';
            return (
              <li key={provider}>
                <button
                  type="button"
                  data-testid={`calendar-account-open-${provider}`}
                  onClick={() => onPage(provider)}
                >
                  <span>{providerLabel(provider)}</span>
                  {readOnly && <small>{calendarText('read_only_hint')}</small>}
                  {connection.enabled && (
                    <small data-testid={`calendar-account-status-${provider}`}>
                      {connection.account} ·{' '}
                      {!readOnly && !connection.canWrite
                        ? calendarText('status_attention')
                        : calendarText('status_connected')}
                    </small>
                  )}
                </button>
              </li>
            );
          })}
        </ul>
      </>
    );
  } else {
    const provider = page;
    const connection = connections[provider];
    const shownError = error ?? (connection.enabled ? syncError : null);
    content = (
      <>
        <button type="button" className="calendar-back" onClick={() => onPage('pick')}>
          {calendarText('back')}
        </button>
        <h2>{connection.enabled ? providerLabel(provider) : calendarText(CONNECT_TITLE[provider])}</h2>
        {checking && (
          <p className="calendar-note" role="status" data-testid="calendar-account-checking">
            {calendarText('checking_account')}
          </p>
        )}
        {connection.enabled ? (
          <div data-testid={`calendar-account-connected-${provider}`}>
            <p className="calendar-account-name" data-testid="calendar-account-name">
              {connection.account} {provider === 'caldav' && <small>{calendarText('read_only')}</small>}
            </p>
            {provider === 'google' && !connection.canWrite && (
              <p className="calendar-note">{calendarText('google_write_warning')}</p>
            )}
            {provider === 'outlook' && !connection.canWrite && (
              <p className="calendar-note">{calendarText('outlook_write_warning')}</p>
            )}
            <h3>
              {calendarText('calendars_to_show')}{' '}
              <small>
                {calendarText('selected_of', {
                  selected: connection.selectedIds.length,
                  total: connection.calendars.length,
                })}
              </small>
            </h3>
            {connection.calendars.length === 0 ? (
              <p>{calendarText('no_calendars')}</p>
            ) : (
              <ul className="calendar-calendar-list">
                {connection.calendars.map((calendar) => (
                  <li key={calendar.id}>
                    <label>
                      <input
                        type="checkbox"
                        checked={connection.selectedIds.includes(calendar.id)}
                        onChange={() => controller.connections.toggle(provider, calendar.id)}
                      />
                      <span
                        className="calendar-dot"
                        style={{ background: calendar.color ?? (provider === 'apple' ? '#5B8DEF' : '#1A73E8') }}
                      />
                      {calendar.title}
                      {calendar.source && <small>{calendar.source}</small>}
                    </label>
                  </li>
                ))}
              </ul>
            )}
            {confirming === 'reimport' ? (
              <div className="calendar-confirm" data-testid="calendar-reimport-confirm">
                <p>
                  <strong>{calendarText('reimport_confirm')}</strong>
                </p>
                <p>{calendarText('reimport_body')}</p>
                <div className="dialog-buttons">
                  <button type="button" onClick={() => setConfirming(null)}>
                    {calendarText('cancel')}
                  </button>
                  <button
                    type="button"
                    className="danger"
                    data-testid="calendar-reimport-confirm-button"
                    disabled={busy !== null}
                    onClick={() =>
                      void run('reimport', () =>
                        controller.connections.reimportApple(() => workspace.persistence.flush()),
                      )
                    }
                  >
                    {busy === 'reimport' ? calendarText('reimporting') : calendarText('reimport_button')}
                  </button>
                </div>
              </div>
            ) : confirming === 'disconnect' ? (
              <div className="calendar-confirm" data-testid="calendar-disconnect-confirm">
                <p>
                  <strong>{calendarText('disconnect_confirm', { provider: providerLabel(provider) })}</strong>
                </p>
                <p>{calendarText('disconnect_body', { provider: providerLabel(provider) })}</p>
                <div className="dialog-buttons">
                  <button type="button" onClick={() => setConfirming(null)}>
                    {calendarText('cancel')}
                  </button>
                  <button
                    type="button"
                    className="danger"
                    data-testid="calendar-disconnect-confirm-button"
                    disabled={busy !== null}
                    onClick={() => void run('disconnect', () => controller.connections.disconnect(provider))}
                  >
                    {busy === 'disconnect' ? calendarText('disconnecting') : calendarText('disconnect')}
                  </button>
                </div>
              </div>
            ) : (
              <div className="dialog-buttons">
                <button type="button" onClick={() => controller.navigation.bumpSync()}>
                  {calendarText('refresh_events')}
                </button>
                {provider === 'apple' && (
                  <button type="button" data-testid="calendar-reimport" onClick={() => setConfirming('reimport')}>
                    {calendarText('reimport')}
                  </button>
                )}
                <button
                  type="button"
                  className="danger"
                  data-testid="calendar-disconnect"
                  onClick={() => setConfirming('disconnect')}
                >
                  {calendarText('disconnect')}
                </button>
              </div>
            )}
          </div>
        ) : (
          <form onSubmit={connect(provider)} data-testid={`calendar-connect-form-${provider}`}>
            <p>{calendarText(DESCRIPTION[provider])}</p>
            {provider === 'apple' && (
              <>
                <ol className="calendar-guide" data-testid="calendar-apple-guide">
                  <li>
                    <ExternalLink url={ACCOUNT_PAGES.appleAccount} testId="calendar-apple-account-link">
                      {calendarText('apple_step_sign_in')}
                    </ExternalLink>
                  </li>
                  <li>
                    <ExternalLink url={ACCOUNT_PAGES.appleAppPasswords}>
                      {calendarText('apple_step_password')}
                    </ExternalLink>
                  </li>
                  <li>{calendarText('apple_step_fill')}</li>
                </ol>
                {field('appleId', 'apple_id', 'text', calendarText('apple_id_placeholder'))}
                {field('appPassword', 'app_password', 'password', 'xxxx-xxxx-xxxx-xxxx')}
              </>
            )}
            {provider === 'caldav' && (
              <>
                {field('serverUrl', 'server_url', 'url')}
                {field('username', 'username')}
                {field('password', 'password', 'password')}
                <p className="calendar-note">{calendarText('read_only_hint')}</p>
              </>
            )}
            {provider === 'dida' && (
              <>
                <p>
                  {calendarText('dida_guide')}{' '}
                  <ExternalLink url={ACCOUNT_PAGES.didaSubscriptionGuide} testId="calendar-dida-guide-link" guide>
                    {calendarText('dida_guide_link')}
                  </ExternalLink>
                </p>
                {field('subscription', 'subscription_url', 'password')}
                <p className="calendar-note">{calendarText('dida_note')}</p>
              </>
            )}
            <div className="dialog-buttons">
              <button
                type="submit"
                className="primary"
                data-testid="calendar-connect-submit"
                disabled={
                  busy !== null ||
                  (provider === 'apple' && (fields.appleId.trim() === '' || fields.appPassword === '')) ||
                  (provider === 'caldav' && fields.serverUrl.trim() === '') ||
                  (provider === 'dida' && fields.subscription.trim() === '')
                }
              >
                {provider === 'google' || provider === 'outlook'
                  ? busy
                    ? calendarText('opening_sign_in')
                    : calendarText('continue_in_browser')
                  : provider === 'apple'
                    ? busy
                      ? calendarText('signing_in')
                      : calendarText('connect')
                    : busy
                      ? calendarText('connecting')
                      : calendarText('connect')}
              </button>
            </div>
            {busy === 'connect' && stage && (
              <p className="calendar-note" role="status" data-testid="calendar-connect-stage">
                {calendarText(`stage_${stage}`)}
              </p>
            )}
          </form>
        )}
        {shownError && (
          <p className="calendar-error" role="alert" data-testid="calendar-account-error">
            {shownError}
          </p>
        )}
      </>
    );
  }

  return (
    <div className="calendar-dialog-backdrop" onClick={onClose}>
      <div
        ref={dialog}
        className="calendar-dialog calendar-accounts"
        role="dialog"
        aria-modal="true"
        data-testid="calendar-accounts-dialog"
        // Focusable itself: a click on its text keeps the focus here instead of
        // handing it to the calendar the dialog lies in.
        tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
        onKeyDown={(e) => {
          if (e.key !== 'Escape' || e.nativeEvent.isComposing) return;
          e.stopPropagation();
          onClose();
        }}
      >
        {content}
        <button
          type="button"
          className="calendar-dialog-close"
          data-testid="calendar-accounts-close"
          aria-label={calendarText('close')}
          onClick={onClose}
        >
          ×
        </button>
      </div>
    </div>
  );
}
