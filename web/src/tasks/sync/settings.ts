// A service's sync settings in the workspace document: defaults, reading and patching.
import { isPlainObject } from '../../workspace/records';
import type { WorkspaceState } from '../../workspace/state';
import type { WorkspaceStore } from '../../workspace/store';
import type { RemindersSyncSettings, TaskProvider, TaskSyncSettings } from './types';

export function defaultTaskSync(): TaskSyncSettings {
  return {
    enabled: false,
    lists: [],
    selectedIds: [],
    defaultListId: '',
    projectByList: {},
    links: {},
    cache: {},
    operations: {},
    retiredLinks: {},
    retiredItems: {},
    exportDestinations: {},
    exportExcludedIds: [],
    imported: {},
    unknownIds: [],
    selectedSectionIds: [],
    exportProjectIds: {},
    conflicts: 0,
  };
}

/**
 * A stored settings record with every missing member at its default, worked out once per
 * stored record so that reading the same record twice gives the same object.
 */
function completer<T extends object>(defaults: () => T): (stored: unknown) => T {
  const completed = new WeakMap<object, T>();
  return (stored) => {
    if (!isPlainObject(stored)) return defaults();
    let settings = completed.get(stored);
    if (!settings) {
      settings = { ...defaults(), ...(stored as Partial<T>) };
      completed.set(stored, settings);
    }
    return settings;
  };
}

const completeTaskSync = completer(defaultTaskSync);

/** The service's settings with every missing member at its default. */
export function taskSyncOf(state: Pick<WorkspaceState, 'taskSync'>, provider: TaskProvider): TaskSyncSettings {
  return completeTaskSync(state.taskSync[provider]);
}

/** Merges fields into the service's settings. */
export function patchTaskSync(store: WorkspaceStore, provider: TaskProvider, fields: Partial<TaskSyncSettings>): void {
  store.setState((state) => ({
    taskSync: { ...state.taskSync, [provider]: { ...taskSyncOf(state, provider), ...fields } },
  }));
}

/** The settings a run depends on: when this text changes mid-run, the run stops. */
export function settingsKey(settings: TaskSyncSettings): string {
  return JSON.stringify([
    settings.account ?? null,
    settings.connected ?? null,
    settings.enabled,
    settings.selectedIds,
    settings.defaultListId,
    settings.exportDestinations,
    settings.exportExcludedIds,
    settings.projectByList,
    settings.selectedSectionIds,
    settings.syncInboxUnsectioned ?? null,
    settings.exportProjects ?? null,
  ]);
}

export function isConnected(settings: TaskSyncSettings): boolean {
  return settings.account !== undefined && settings.account !== '' && settings.connected !== false;
}

/** The members of Apple Reminders' record that have a default, in their stored order. */
const REMINDERS_DEFAULTED: readonly (keyof RemindersSyncSettings)[] = [
  'enabled',
  'lists',
  'selectedIds',
  'defaultListId',
  'projectByList',
  'links',
  'imported',
  'exportDestinations',
  'exportExcludedIds',
  'conflicts',
];

/** The task services' defaults for the members Apple Reminders' record has. */
export function defaultRemindersSync(): RemindersSyncSettings {
  const defaults = defaultTaskSync();
  return Object.fromEntries(REMINDERS_DEFAULTED.map((key) => [key, defaults[key]])) as RemindersSyncSettings;
}

const completeRemindersSync = completer(defaultRemindersSync);

/** Apple Reminders' settings with every missing member at its default. */
export function remindersSyncOf(state: Pick<WorkspaceState, 'remindersSync'>): RemindersSyncSettings {
  return completeRemindersSync(state.remindersSync);
}

export function patchRemindersSync(store: WorkspaceStore, fields: Partial<RemindersSyncSettings>): void {
  store.setState((state) => ({ remindersSync: { ...remindersSyncOf(state), ...fields } }));
}

/** The reminders settings a run depends on. */
export function remindersSettingsKey(settings: RemindersSyncSettings): string {
  return JSON.stringify([
    settings.enabled,
    settings.selectedIds,
    settings.defaultListId,
    settings.projectByList,
    settings.exportDestinations,
    settings.exportExcludedIds,
  ]);
}

/** The reminders settings in the task services' shape, for the planner. */
export function asTaskSync(settings: RemindersSyncSettings): TaskSyncSettings {
  return { ...defaultTaskSync(), ...settings };
}
