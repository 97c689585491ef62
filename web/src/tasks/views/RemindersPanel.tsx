import { useCallback, useEffect, useState } from 'react';
import { isDesktopShell } from '../../ipc';
import { failureText } from '../../workspace/failures';
import type { Workspace } from '../../workspace/workspace';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import { chosenLists } from '../sync/plan';
import type { RemindersClient, TaskServiceClient } from '../sync/service';
import { asTaskSync, patchRemindersSync, remindersSyncOf } from '../sync/settings';
import type { TaskSyncScheduler } from '../sync/scheduler';
import { tasksText } from '../texts';
import { ImportStep } from './ImportStep';
import {
  ConflictsNotice,
  ExportListSelect,
  ListCheckbox,
  SyncStepChoice,
  SyncSwitch,
  type SyncStep,
  lastSyncTime,
} from './SyncControls';
import { chooseRemindersLists, connectReminders, remindersStatus, type RemindersStatus } from './remindersAccount';

/** Apple Reminders in the accounts dialog: access, connection, the lists that sync and one-time import. */
export function RemindersPanel({
  workspace,
  reminders,
  client,
  scheduler,
}: {
  workspace: Workspace;
  reminders: RemindersClient;
  client: TaskServiceClient;
  scheduler: TaskSyncScheduler | null;
}) {
  const { store } = workspace;
  const stored = useStoreValue(workspace, (state) => state.remindersSync);
  const projects = useStoreValue(workspace, (state) => state.projects);
  const settings = remindersSyncOf({ remindersSync: stored });
  const desktop = isDesktopShell();
  const [status, setStatus] = useState<RemindersStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [step, setStep] = useState<SyncStep>('sync');
  const persist = () => workspace.persistence.flush();

  const askStatus = useCallback(() => {
    if (!desktop) return;
    remindersStatus(reminders).then(setStatus, (failure) => setError(failureText(failure)));
  }, [desktop, reminders]);
  useEffect(() => {
    askStatus();
    window.addEventListener('focus', askStatus);
    return () => window.removeEventListener('focus', askStatus);
  }, [askStatus]);

  if (!desktop) return <p className="accounts-hint">{tasksText('reminders_desktop_only')}</p>;

  const connect = async () => {
    setBusy(true);
    setError(null);
    try {
      await connectReminders(store, reminders, persist);
    } catch (failure) {
      setError(failureText(failure));
      askStatus();
    } finally {
      setBusy(false);
    }
  };

  const chosen = chosenLists(asTaskSync(settings));
  const writableChosen = settings.lists.filter((list) => list.writable && chosen.has(list.id));
  const lastSync = lastSyncTime(settings.lastSyncedAt);

  return (
    <div className="accounts-panel" data-provider="apple-reminders">
      {status?.denied && <p className="accounts-warning">{tasksText('reminders_denied')}</p>}
      <button type="button" data-testid="reminders-connect" disabled={busy} onClick={() => void connect()}>
        {tasksText('reminders_connect')}
      </button>
      {settings.lists.length > 0 && !settings.lists.some((list) => list.writable) && (
        <p>{tasksText('reminders_no_lists')}</p>
      )}
      {settings.lists.length > 0 && <SyncStepChoice step={step} testIdPrefix="reminders" onStep={setStep} />}
      {settings.lists.length > 0 && step === 'sync' && (
        <>
          <fieldset className="accounts-lists">
            <legend>{tasksText('sync_lists')}</legend>
            {settings.lists.map((list) => (
              <div key={list.id}>
                <ListCheckbox
                  list={list}
                  testId={`reminders-list-${list.id}`}
                  selectedIds={settings.selectedIds}
                  onChoose={(ids) => chooseRemindersLists(store, ids)}
                />
                {chosen.has(list.id) && (
                  <select
                    aria-label={tasksText('import_to_project')}
                    value={settings.projectByList[list.id] ?? ''}
                    onChange={(e) =>
                      patchRemindersSync(store, {
                        projectByList: { ...settings.projectByList, [list.id]: e.target.value },
                      })
                    }
                  >
                    <option value="">{tasksText('import_no_project')}</option>
                    {projects
                      .filter((project) => !project.archived)
                      .map((project) => (
                        <option key={project.id} value={project.id}>
                          {project.name}
                        </option>
                      ))}
                  </select>
                )}
              </div>
            ))}
          </fieldset>
          <ExportListSelect
            label={tasksText('reminders_export_to')}
            noneLabel={tasksText('reminders_no_default')}
            testId="reminders-export"
            value={settings.defaultListId}
            lists={writableChosen}
            onChange={(defaultListId) => patchRemindersSync(store, { defaultListId })}
          />
          <SyncSwitch
            testIdPrefix="reminders"
            enabled={settings.enabled}
            canEnable={chosen.size > 0}
            lastSync={lastSync}
            busy={busy}
            onSwitch={(enabled) => patchRemindersSync(store, { enabled })}
            onSyncNow={() => void scheduler?.syncAppleReminders()}
          />
          <ConflictsNotice count={settings.conflicts} onDismiss={() => patchRemindersSync(store, { conflicts: 0 })} />
          <p className="accounts-hint">{tasksText('reminders_footer')}</p>
        </>
      )}
      {settings.lists.length > 0 && step === 'import' && (
        <ImportStep
          workspace={workspace}
          source="apple-reminders"
          lists={settings.lists}
          deps={{ store, client, reminders, persist }}
        />
      )}
      {(error ?? settings.error) && (
        <p className="accounts-error" role="alert" data-testid="reminders-error">
          {error ?? settings.error}
        </p>
      )}
    </div>
  );
}
