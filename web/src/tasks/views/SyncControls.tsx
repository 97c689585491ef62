// The controls every sync panel repeats: the choice between two-way sync and a
// one-time import, a list's check box, the list that unlinked tasks go to, the
// two-way switch with its sync-now button, and the notice of kept conflicts.
import type { ReactNode } from 'react';
import { currentLocale } from '../../shell/i18n';
import type { RemoteList } from '../sync/types';
import { tasksText } from '../texts';

export type SyncStep = 'sync' | 'import';

/** Two-way sync or a one-time import: the two ways of taking a service's tasks in. */
export function SyncStepChoice({
  step,
  testIdPrefix,
  importDisabled,
  onStep,
}: {
  step: SyncStep;
  testIdPrefix: string;
  importDisabled?: boolean;
  onStep: (step: SyncStep) => void;
}) {
  return (
    <div className="accounts-actions">
      <button type="button" aria-pressed={step === 'sync'} onClick={() => onStep('sync')}>
        {tasksText('choose_sync')} <small>{tasksText('choose_sync_hint')}</small>
      </button>
      <button
        type="button"
        data-testid={`${testIdPrefix}-import-open`}
        aria-pressed={step === 'import'}
        disabled={importDisabled}
        onClick={() => onStep('import')}
      >
        {tasksText('one_time_import')} <small>{tasksText('one_time_import_hint')}</small>
      </button>
    </div>
  );
}

/** A list's check box; read-only lists show why they cannot be chosen. */
export function ListCheckbox({
  list,
  testId,
  selectedIds,
  onChoose,
}: {
  list: RemoteList;
  testId: string;
  selectedIds: readonly string[];
  onChoose: (selectedIds: string[]) => void;
}) {
  return (
    <label>
      <input
        type="checkbox"
        data-testid={testId}
        disabled={!list.writable}
        checked={selectedIds.includes(list.id)}
        onChange={(e) =>
          onChoose(e.target.checked ? [...selectedIds, list.id] : selectedIds.filter((id) => id !== list.id))
        }
      />
      {list.title}
      {!list.writable && <small> {tasksText('read_only')}</small>}
    </label>
  );
}

/** Where unlinked local tasks go: nowhere or one of the given lists, then any further choices. */
export function ExportListSelect({
  label,
  noneLabel,
  testId,
  value,
  lists,
  onChange,
  children,
}: {
  label: string;
  noneLabel: string;
  testId: string;
  value: string;
  lists: readonly RemoteList[];
  onChange: (value: string) => void;
  children?: ReactNode;
}) {
  return (
    <label>
      {label}
      <select data-testid={testId} value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">{noneLabel}</option>
        {lists.map((list) => (
          <option key={list.id} value={list.id}>
            {list.title}
          </option>
        ))}
        {children}
      </select>
    </label>
  );
}

/** The two-way sync switch with the time of the last run, and the button that runs one now. */
export function SyncSwitch({
  testIdPrefix,
  enabled,
  canEnable,
  lastSync,
  busy,
  onSwitch,
  onSyncNow,
}: {
  testIdPrefix: string;
  enabled: boolean;
  canEnable: boolean;
  /** The last run's time as shown, or null before the first run. */
  lastSync: string | null;
  busy: boolean;
  onSwitch: (enabled: boolean) => void;
  onSyncNow: () => void;
}) {
  return (
    <>
      <label className="accounts-switch">
        <input
          type="checkbox"
          data-testid={`${testIdPrefix}-sync-switch`}
          disabled={!enabled && !canEnable}
          checked={enabled}
          onChange={(e) => onSwitch(e.target.checked)}
        />
        {tasksText('two_way')}{' '}
        <small>
          {enabled
            ? lastSync
              ? tasksText('last_sync', { time: lastSync })
              : tasksText('sync_on_never')
            : tasksText('sync_off')}
        </small>
      </label>
      <button type="button" data-testid={`${testIdPrefix}-sync-now`} disabled={!enabled || busy} onClick={onSyncNow}>
        {tasksText('sync_now')}
      </button>
    </>
  );
}

/** Says how many conflicts kept the local side, until the user dismisses it. */
export function ConflictsNotice({ count, onDismiss }: { count: number; onDismiss: () => void }) {
  if (count <= 0) return null;
  return (
    <p className="accounts-warning">
      {tasksText('conflicts_kept', { count })}{' '}
      <button type="button" onClick={onDismiss}>
        {tasksText('got_it')}
      </button>
    </p>
  );
}

/** The time of the last sync, in hours and minutes of the interface language. */
export function lastSyncTime(at: string | undefined): string | null {
  if (!at) return null;
  return new Date(at).toLocaleTimeString(currentLocale() === 'zh' ? 'zh-CN' : 'en', {
    hour: '2-digit',
    minute: '2-digit',
  });
}
