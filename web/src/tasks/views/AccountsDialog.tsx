import { useEffect, useState } from 'react';
import { isDesktopShell } from '../../ipc';
import { failureText } from '../../workspace/failures';
import type { Workspace } from '../../workspace/workspace';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import { currentLocale } from '../../shell/i18n';
import { chosenLists } from '../sync/plan';
import { desktopReminders, desktopTaskService, type RemindersClient, type TaskServiceClient } from '../sync/service';
import { isConnected, patchTaskSync, remindersSyncOf, taskSyncOf } from '../sync/settings';
import { TASK_PROVIDERS, type TaskProvider } from '../sync/types';
import { taskSyncFor } from '../sync/workspaceSync';
import { tasksText, type TasksTextKey } from '../texts';
import { chooseLists, connectService, disconnectService, reloadLists, type AccountDeps } from './accounts';
import { ImportStep } from './ImportStep';
import { RemindersPanel } from './RemindersPanel';
import {
  ConflictsNotice,
  ExportListSelect,
  ListCheckbox,
  SyncStepChoice,
  SyncSwitch,
  type SyncStep,
  lastSyncTime,
} from './SyncControls';
import { PROVIDER_NAMES } from './taskLists';
import { TodoistExportChoice, TodoistListChoices } from './TodoistListChoices';

const DESCRIPTIONS: Record<TaskProvider, TasksTextKey> = {
  'microsoft-todo': 'describe_microsoft',
  'google-tasks': 'describe_google',
  todoist: 'describe_todoist',
  dida: 'describe_dida',
};

function currentTheme(): string {
  return document.documentElement.dataset.theme ?? 'light';
}

/** Connecting task services, choosing what syncs and where new local tasks go. */
export function AccountsDialog({
  workspace,
  onClose,
  client = desktopTaskService,
  reminders = desktopReminders,
}: {
  workspace: Workspace;
  onClose: () => void;
  client?: TaskServiceClient;
  reminders?: RemindersClient;
}) {
  const [provider, setProvider] = useState<TaskProvider | 'apple-reminders' | null>(null);
  const taskSync = useStoreValue(workspace, (state) => state.taskSync);
  const remindersEnabled = useStoreValue(workspace, (state) => remindersSyncOf(state).enabled);
  const scheduler = isDesktopShell() ? taskSyncFor(workspace, client, reminders) : null;
  return (
    <div className="task-dialog-backdrop">
      <div
        className="task-dialog accounts-dialog"
        role="dialog"
        aria-label={tasksText('accounts_title')}
        data-testid="accounts-dialog"
      >
        <header>
          {provider && (
            <button type="button" onClick={() => setProvider(null)}>
              {tasksText('back')}
            </button>
          )}
          <h2>
            {provider === 'apple-reminders'
              ? tasksText('reminders_name')
              : provider
                ? PROVIDER_NAMES[provider]
                : tasksText('accounts_title')}
          </h2>
          <button type="button" onClick={onClose}>
            {tasksText('close')}
          </button>
        </header>
        {provider === null ? (
          <ul className="accounts-list">
            <li>
              <button
                type="button"
                data-testid="accounts-apple-reminders"
                onClick={() => setProvider('apple-reminders')}
              >
                {tasksText('reminders_name')}{' '}
                <small>
                  {isDesktopShell()
                    ? remindersEnabled
                      ? tasksText('syncing')
                      : tasksText('paused')
                    : tasksText('reminders_desktop_only')}
                </small>
              </button>
            </li>
            {TASK_PROVIDERS.map((each) => {
              const settings = taskSyncOf({ taskSync }, each);
              return (
                <li key={each}>
                  <button type="button" data-testid={`accounts-${each}`} onClick={() => setProvider(each)}>
                    {PROVIDER_NAMES[each]}
                    {isConnected(settings) && (
                      <small>
                        {' '}
                        {settings.label || settings.account} ·{' '}
                        {settings.enabled ? tasksText('syncing') : tasksText('paused')}
                      </small>
                    )}
                  </button>
                </li>
              );
            })}
          </ul>
        ) : provider === 'apple-reminders' ? (
          <RemindersPanel workspace={workspace} reminders={reminders} client={client} scheduler={scheduler} />
        ) : (
          <ServicePanel
            key={provider}
            workspace={workspace}
            provider={provider}
            client={client}
            reminders={reminders}
          />
        )}
      </div>
    </div>
  );
}

function ServicePanel({
  workspace,
  provider,
  client,
  reminders,
}: {
  workspace: Workspace;
  provider: TaskProvider;
  client: TaskServiceClient;
  reminders: RemindersClient;
}) {
  const { store } = workspace;
  const taskSync = useStoreValue(workspace, (state) => state.taskSync);
  const settings = taskSyncOf({ taskSync }, provider);
  const connected = isConnected(settings);
  const [token, setToken] = useState('');
  const [hasClient, setHasClient] = useState<boolean | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [showForm, setShowForm] = useState(!connected);
  const [confirming, setConfirming] = useState(false);
  const [step, setStep] = useState<SyncStep>('sync');
  const desktop = isDesktopShell();
  const scheduler = desktop ? taskSyncFor(workspace, client, reminders) : null;
  const deps: AccountDeps = {
    store,
    client,
    waitForSync: () => scheduler?.waitForCloudTaskSync() ?? Promise.resolve(),
    persist: () => workspace.persistence.flush(),
  };

  useEffect(() => {
    if (!desktop) return;
    client.request<{ hasClient?: boolean }>(provider, 'status', null).then(
      (status) => setHasClient(status.hasClient === true),
      () => setHasClient(false),
    );
  }, [client, desktop, provider]);

  // Todoist's sections come only with a read: read them once when the panel opens connected.
  const readOnOpen = provider === 'todoist' && desktop && connected;
  useEffect(() => {
    if (readOnOpen) void reloadLists(deps, 'todoist').catch((failure) => setError(failureText(failure)));
    // Once per opening of the panel.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [readOnOpen]);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  const tokenRequired = provider === 'dida';
  const canConnect =
    desktop &&
    !busy &&
    (tokenRequired ? token.trim() !== '' : hasClient === true || (provider === 'todoist' && token.trim() !== ''));
  const connect = () =>
    run(async () => {
      await connectService(deps, provider, { token, locale: currentLocale(), theme: currentTheme() });
      setToken('');
      setShowForm(false);
    });

  const chosen = chosenLists(settings);
  const writableChosen = settings.lists.filter((list) => list.writable && chosen.has(list.id));
  const canEnable = chosen.size > 0 || (provider === 'todoist' && settings.exportProjects === true);
  const lastSync = lastSyncTime(settings.lastSyncedAt);

  return (
    <div className="accounts-panel" data-provider={provider}>
      {(!connected || showForm) && (
        <div className="accounts-connect">
          {provider === 'dida' && (
            <label>
              {tasksText('dida_token')}
              <input
                type="password"
                placeholder={tasksText('dida_token_placeholder')}
                value={token}
                onChange={(e) => setToken(e.target.value)}
              />
            </label>
          )}
          {provider === 'todoist' && (
            <>
              <label>
                {tasksText('todoist_token')}
                <input
                  type="password"
                  data-testid="todoist-token"
                  placeholder={tasksText('todoist_token_placeholder')}
                  value={token}
                  onChange={(e) => setToken(e.target.value)}
                />
              </label>
              <p className="accounts-hint">{tasksText('todoist_token_hint')}</p>
              {hasClient === false && <p className="accounts-warning">{tasksText('todoist_no_browser')}</p>}
            </>
          )}
          {!desktop && <p>{tasksText('desktop_only')}</p>}
          <button type="button" data-testid="accounts-connect" disabled={!canConnect} onClick={() => void connect()}>
            {tasksText('connect')}
          </button>
          <p className="accounts-hint">{tasksText(DESCRIPTIONS[provider])}</p>
        </div>
      )}
      {connected && (
        <div className="accounts-connected">
          <p>
            <strong>{settings.label || settings.account}</strong> ·{' '}
            {settings.enabled ? tasksText('syncing') : tasksText('paused')}
            {lastSync && ` · ${lastSync}`}
          </p>
          <div className="accounts-actions">
            <button type="button" disabled={busy} onClick={() => void run(() => reloadLists(deps, provider))}>
              {tasksText('refresh_lists')}
            </button>
            <button
              type="button"
              disabled={busy}
              onClick={() => (provider === 'todoist' || provider === 'dida' ? setShowForm(true) : void connect())}
            >
              {tasksText('reconnect')}
            </button>
            <button type="button" disabled={busy} onClick={() => setConfirming(true)}>
              {tasksText('disconnect')}
            </button>
          </div>
          {confirming && (
            <div className="accounts-confirm" role="alertdialog">
              <p>{tasksText('disconnect_title', { provider: PROVIDER_NAMES[provider] })}</p>
              <p>{tasksText('disconnect_body', { provider: PROVIDER_NAMES[provider] })}</p>
              <button type="button" onClick={() => setConfirming(false)}>
                {tasksText('cancel')}
              </button>
              <button
                type="button"
                onClick={() => {
                  setConfirming(false);
                  void run(() => disconnectService(deps, provider));
                }}
              >
                {tasksText('disconnect')}
              </button>
            </div>
          )}
          <SyncStepChoice
            step={step}
            testIdPrefix="accounts"
            importDisabled={settings.lists.length === 0}
            onStep={setStep}
          />
          {step === 'import' && settings.lists.length > 0 && (
            <ImportStep
              workspace={workspace}
              source={provider}
              lists={settings.lists}
              sections={settings.sections}
              deps={{ store, client, reminders, persist: deps.persist }}
            />
          )}
          {step === 'sync' && settings.lists.length > 0 && provider === 'todoist' ? (
            <TodoistListChoices store={store} settings={settings} />
          ) : step === 'sync' && settings.lists.length === 0 ? (
            <p>
              {tasksText('no_lists')} {tasksText('no_lists_hint', { provider: PROVIDER_NAMES[provider] })}
            </p>
          ) : step !== 'sync' ? null : (
            <fieldset className="accounts-lists">
              <legend>{tasksText('sync_lists')}</legend>
              {settings.lists.map((list) => (
                <ListCheckbox
                  key={list.id}
                  list={list}
                  testId={`accounts-list-${list.id}`}
                  selectedIds={settings.selectedIds}
                  onChoose={(ids) => chooseLists(store, provider, ids)}
                />
              ))}
            </fieldset>
          )}
          {step === 'sync' && (
            <>
              {provider === 'google-tasks' ? (
                <p className="accounts-hint">{tasksText('google_export_note')}</p>
              ) : provider === 'todoist' ? (
                <TodoistExportChoice store={store} settings={settings} />
              ) : (
                <ExportListSelect
                  label={tasksText('export_to')}
                  noneLabel={tasksText('no_export')}
                  testId="accounts-export"
                  value={settings.defaultListId}
                  lists={writableChosen}
                  onChange={(defaultListId) => patchTaskSync(store, provider, { defaultListId })}
                />
              )}
              <SyncSwitch
                testIdPrefix="accounts"
                enabled={settings.enabled}
                canEnable={canEnable}
                lastSync={lastSync}
                busy={busy}
                onSwitch={(enabled) => patchTaskSync(store, provider, { enabled })}
                onSyncNow={() => void run(() => scheduler?.syncCloudTasks(provider) ?? Promise.resolve())}
              />
            </>
          )}
          {settings.unknownIds.length > 0 && <p className="accounts-warning">{tasksText('unknown_todoist')}</p>}
          <ConflictsNotice
            count={settings.conflicts}
            onDismiss={() => patchTaskSync(store, provider, { conflicts: 0 })}
          />
        </div>
      )}
      {(error ?? settings.error) && (
        <p className="accounts-error" role="alert" data-testid="accounts-error">
          {error ?? settings.error}
        </p>
      )}
    </div>
  );
}
