// The accounts dialog's Todoist choices written into the sync settings: lists, inbox sections and
// where unlinked local tasks go.
import type { WorkspaceStore } from '../../workspace/store';
import { patchTaskSync, taskSyncOf } from '../sync/settings';
import { chooseUnsectioned, isInboxList, type SectionChoice } from '../sync/todoistSections';

/** The export choice that makes a Todoist project for each workspace project. */
export const EXPORT_PROJECTS = '__projects__';

/** Writes a choice of lists and sections; the default list stays only while still chosen. */
export function applySectionChoice(store: WorkspaceStore, choice: Partial<SectionChoice>): void {
  const settings = taskSyncOf(store.getState(), 'todoist');
  const selectedIds = choice.selectedIds ?? settings.selectedIds;
  patchTaskSync(store, 'todoist', {
    ...choice,
    defaultListId: selectedIds.includes(settings.defaultListId) ? settings.defaultListId : '',
  });
}

export function exportChoiceOf(store: WorkspaceStore): string {
  const settings = taskSyncOf(store.getState(), 'todoist');
  return settings.exportProjects ? EXPORT_PROJECTS : settings.defaultListId;
}

/** "" exports nothing; an inbox list is chosen with its unsectioned tasks; EXPORT_PROJECTS makes projects. */
export function chooseTodoistExport(store: WorkspaceStore, value: string): void {
  if (value === EXPORT_PROJECTS) {
    patchTaskSync(store, 'todoist', { exportProjects: true, defaultListId: '' });
    return;
  }
  const settings = taskSyncOf(store.getState(), 'todoist');
  const list = settings.lists.find((each) => each.id === value);
  if (list && isInboxList(list)) applySectionChoice(store, chooseUnsectioned(settings, value, true));
  patchTaskSync(store, 'todoist', { exportProjects: false, defaultListId: value });
}
