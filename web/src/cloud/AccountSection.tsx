// The settings section "Account": without a configured cloud service it says
// so and offers nothing else; otherwise sign-in by e-mail or the browser, the
// accounts of this device with switching and signing out, the first
// activation of a new account, and the active account's sync state.
import { useCallback, useEffect, useState, type FormEvent } from 'react';
import type { Locale } from '../shell/i18n';
import { useOptionalWorkspace, useStoreValue } from '../workspace/WorkspaceProvider';
import type { Workspace } from '../workspace/workspace';
import { createAccountService, type AccountService } from './accountService';
import { accountText, phaseMessages, rowStateMessages } from './accountTexts';
import { createDesktopBackend, type CloudAccount, type CloudBackend } from './backend';
import { cloudConfig, cloudIsConfigured } from './config';
import type { SyncStatus } from './engine';
import { cloudProjector } from './projection';
import type { SyncDetailRow } from './syncDetails';
import { loadSyncDetails } from './syncDetails';
import { cloudSyncOf } from './workspaceSync';

export const accountSectionTitle = (locale: Locale) => accountText('account_title', locale);

function failureOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface AccountPanelProps {
  locale: Locale;
  service: AccountService;
  /** The sync engine's last status, when an engine runs. */
  status?: SyncStatus | null;
  details: (owner: string) => Promise<SyncDetailRow[]>;
}

/** The configured section: what it shows depends only on the service it is given. */
export function AccountPanel({ locale, service, status, details }: AccountPanelProps) {
  const [accounts, setAccounts] = useState<CloudAccount[]>([]);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [signedIn, setSignedIn] = useState<CloudAccount | null>(null);
  const [importLocal, setImportLocal] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [working, setWorking] = useState(false);
  const [rows, setRows] = useState<SyncDetailRow[] | null>(null);
  const active = service.activeOwner();

  const refresh = useCallback(async () => {
    setAccounts(await service.accounts());
  }, [service]);

  useEffect(() => {
    refresh().catch((failure: unknown) => setError(failureOf(failure)));
  }, [refresh]);

  async function run(work: () => Promise<unknown>) {
    setWorking(true);
    setError(null);
    try {
      await work();
      await refresh();
    } catch (failure) {
      const text = failureOf(failure);
      setError(text === 'CLOUD_ACTIVE_ACCOUNT_LOGOUT' ? accountText('account_active_logout', locale) : text);
    } finally {
      setWorking(false);
    }
  }

  async function afterSignIn(account: CloudAccount) {
    if (await service.isActivated(account)) setSignedIn(null);
    else setSignedIn(account);
  }

  function submit(event: FormEvent) {
    event.preventDefault();
    void run(async () => afterSignIn(await service.signIn(email, password)));
  }

  return (
    <div className="account-section" data-testid="account-section">
      <h2>{accountText('account_title', locale)}</h2>
      <form className="account-sign-in" onSubmit={submit}>
        <label>
          {accountText('account_email', locale)}
          <input type="email" value={email} onChange={(event) => setEmail(event.target.value)} autoComplete="email" />
        </label>
        <label>
          {accountText('account_password', locale)}
          <input
            type="password"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
            autoComplete="current-password"
          />
        </label>
        <button type="submit" disabled={working || email === '' || password === ''}>
          {accountText('account_sign_in', locale)}
        </button>
        <button
          type="button"
          disabled={working}
          onClick={() => void run(async () => afterSignIn(await service.signInWeb(locale)))}
        >
          {accountText('account_sign_in_web', locale)}
        </button>
      </form>

      {signedIn && (
        <div className="account-activate" data-testid="account-activate">
          <h3>{accountText('account_activate_title', locale)}</h3>
          <p>{signedIn.email}</p>
          {active === 'local' && (
            <label>
              <input type="checkbox" checked={importLocal} onChange={(event) => setImportLocal(event.target.checked)} />
              {accountText('account_import_local', locale)}
            </label>
          )}
          <button
            type="button"
            disabled={working}
            onClick={() =>
              void run(async () => {
                await service.activate(signedIn.owner, active === 'local' && importLocal);
                setSignedIn(null);
              })
            }
          >
            {accountText('account_activate', locale)}
          </button>
        </div>
      )}

      <h3>{accountText('account_accounts', locale)}</h3>
      <ul className="account-list">
        <li data-owner="local">
          <span>{accountText('account_local', locale)}</span>
          {active === 'local' ? (
            <strong>{accountText('account_active', locale)}</strong>
          ) : (
            <button type="button" disabled={working} onClick={() => void run(() => service.switchTo('local'))}>
              {accountText('account_switch', locale)}
            </button>
          )}
        </li>
        {accounts.map((account) => (
          <li key={account.owner} data-owner={account.owner}>
            <span>{account.email}</span>
            {account.owner === active ? (
              <strong>{accountText('account_active', locale)}</strong>
            ) : (
              <button type="button" disabled={working} onClick={() => void run(() => service.switchTo(account.owner))}>
                {accountText('account_switch', locale)}
              </button>
            )}
            <button type="button" disabled={working} onClick={() => void run(() => service.logout(account.owner))}>
              {accountText('account_sign_out', locale)}
            </button>
          </li>
        ))}
      </ul>

      {active !== 'local' && (
        <div className="account-sync" data-testid="account-sync">
          <h3>{accountText('account_sync_status', locale)}</h3>
          {status && status.owner === active && (
            <p data-testid="account-sync-status" data-phase={status.phase}>
              {phaseMessages[status.phase][locale]} ·{' '}
              {accountText('account_pending', locale, { count: status.pending })}
              {status.conflicts > 0 && ` · ${accountText('account_conflicts', locale, { count: status.conflicts })}`}
              {status.error && ` · ${status.error}`}
            </p>
          )}
          <button type="button" onClick={() => void run(async () => setRows(await details(active)))}>
            {accountText('account_sync_details', locale)}
          </button>
          {rows && (
            <table className="account-sync-details">
              <tbody>
                {rows.map((row) => (
                  <tr key={row.key}>
                    <td>{row.entityType}</td>
                    <td>{row.label}</td>
                    <td>{rowStateMessages[row.state][locale]}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      )}
      {working && <p>{accountText('account_working', locale)}</p>}
      {error && (
        <p className="account-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

function ConfiguredAccount({ locale, workspace }: { locale: Locale; workspace: Workspace }) {
  useStoreValue(workspace, (state) => state.owner);
  const [backend] = useState<CloudBackend>(createDesktopBackend);
  const [service] = useState(() =>
    createAccountService({
      backend,
      config: cloudConfig,
      state: () => workspace.store.getState(),
      transition: (step) => workspace.persistence.transition(step),
      projector: cloudProjector,
      settled: () => cloudSyncOf(workspace)?.settled(),
    }),
  );
  const [status, setStatus] = useState<SyncStatus | null>(() => cloudSyncOf(workspace)?.status() ?? null);
  useEffect(() => {
    const stop = cloudSyncOf(workspace)?.subscribe(setStatus);
    return () => {
      stop?.();
    };
  }, [workspace]);
  const details = useCallback(
    (owner: string) =>
      loadSyncDetails(owner, {
        activeOwner: () => workspace.store.getState().owner ?? 'local',
        sessionEpoch: () => workspace.scope.epoch(),
        snapshot: () => backend.snapshot(),
      }),
    [workspace, backend],
  );
  return <AccountPanel locale={locale} service={service} status={status} details={details} />;
}

export function AccountSection({ locale, configured }: { locale: Locale; configured?: boolean }) {
  const workspace = useOptionalWorkspace();
  const isConfigured = configured ?? cloudIsConfigured();
  if (!isConfigured || !workspace) {
    return (
      <div className="account-section" data-testid="account-section">
        <h2>{accountText('account_title', locale)}</h2>
        <p data-testid="account-unconfigured">{accountText('account_unconfigured', locale)}</p>
      </div>
    );
  }
  return <ConfiguredAccount locale={locale} workspace={workspace} />;
}
