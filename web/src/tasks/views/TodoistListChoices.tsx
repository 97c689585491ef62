import { useEffect, useRef } from 'react';
import type { WorkspaceStore } from '../../workspace/store';
import {
  chooseInbox,
  chooseOtherLists,
  chooseSection,
  chooseUnsectioned,
  inboxState,
  isInboxList,
  otherLists,
  otherListsState,
  sectionsOf,
  unsectionedChosen,
  type ChoiceState,
} from '../sync/todoistSections';
import type { TaskSyncSettings } from '../sync/types';
import { tasksText } from '../texts';
import { ExportListSelect, ListCheckbox } from './SyncControls';
import { EXPORT_PROJECTS, applySectionChoice, chooseTodoistExport, exportChoiceOf } from './todoistChoices';

/** A check box that also shows "partly chosen". */
function TriCheck({
  state,
  disabled,
  testId,
  onChange,
}: {
  state: ChoiceState;
  disabled?: boolean;
  testId: string;
  onChange: (on: boolean) => void;
}) {
  const box = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (box.current) box.current.indeterminate = state === 'some';
  }, [state]);
  return (
    <input
      ref={box}
      type="checkbox"
      data-testid={testId}
      data-state={state}
      disabled={disabled}
      checked={state === 'all'}
      onChange={(e) => onChange(e.target.checked)}
    />
  );
}

/** Todoist's lists to sync: each inbox with its sections and unsectioned tasks first, then the other lists together. */
export function TodoistListChoices({ store, settings }: { store: WorkspaceStore; settings: TaskSyncSettings }) {
  const inboxes = settings.lists.filter(isInboxList);
  const others = otherLists(settings);
  return (
    <fieldset className="accounts-lists">
      <legend>{tasksText('sync_lists')}</legend>
      {inboxes.map((inbox) => {
        const chosen = settings.selectedIds.includes(inbox.id);
        return (
          <div key={inbox.id} className="accounts-inbox">
            <label>
              <TriCheck
                testId={`accounts-list-${inbox.id}`}
                state={inboxState(settings, inbox.id)}
                disabled={!inbox.writable}
                onChange={(on) => applySectionChoice(store, chooseInbox(settings, inbox.id, on))}
              />
              {inbox.title}
              {!inbox.writable && <small> {tasksText('read_only')}</small>}
            </label>
            <div className="accounts-sections">
              {sectionsOf(settings, inbox.id).map((section) => (
                <label key={section.id}>
                  <input
                    type="checkbox"
                    data-testid={`accounts-section-${section.id}`}
                    disabled={!inbox.writable}
                    checked={chosen && settings.selectedSectionIds.includes(section.id)}
                    onChange={(e) =>
                      applySectionChoice(store, chooseSection(settings, inbox.id, section.id, e.target.checked))
                    }
                  />
                  {section.title}
                </label>
              ))}
              <label>
                <input
                  type="checkbox"
                  data-testid={`accounts-unsectioned-${inbox.id}`}
                  disabled={!inbox.writable}
                  checked={chosen && unsectionedChosen(settings)}
                  onChange={(e) => applySectionChoice(store, chooseUnsectioned(settings, inbox.id, e.target.checked))}
                />
                {tasksText('unsectioned')}
              </label>
            </div>
          </div>
        );
      })}
      {others.length > 0 && (
        <div className="accounts-other-lists">
          <label>
            <TriCheck
              testId="accounts-other-lists"
              state={otherListsState(settings)}
              disabled={!others.some((list) => list.writable)}
              onChange={(on) => applySectionChoice(store, { selectedIds: chooseOtherLists(settings, on) })}
            />
            {tasksText('todoist_other_lists')}
          </label>
          <div className="accounts-sections">
            {others.map((list) => (
              <ListCheckbox
                key={list.id}
                list={list}
                testId={`accounts-list-${list.id}`}
                selectedIds={settings.selectedIds}
                onChoose={(selectedIds) => applySectionChoice(store, { selectedIds })}
              />
            ))}
          </div>
        </div>
      )}
    </fieldset>
  );
}

/**
 * Where unlinked local tasks go: nowhere, a writable inbox, another chosen writable list, or a new
 * Todoist project for each workspace project.
 */
export function TodoistExportChoice({ store, settings }: { store: WorkspaceStore; settings: TaskSyncSettings }) {
  const inboxes = settings.lists.filter((list) => list.writable && isInboxList(list));
  const chosenOthers = otherLists(settings).filter((list) => list.writable && settings.selectedIds.includes(list.id));
  return (
    <ExportListSelect
      label={tasksText('export_to')}
      noneLabel={tasksText('no_export')}
      testId="accounts-export"
      value={exportChoiceOf(store)}
      lists={[...inboxes, ...chosenOthers]}
      onChange={(choice) => chooseTodoistExport(store, choice)}
    >
      <option value={EXPORT_PROJECTS}>{tasksText('todoist_export_projects')}</option>
    </ExportListSelect>
  );
}
