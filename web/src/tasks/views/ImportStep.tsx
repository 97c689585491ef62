import { useState } from 'react';
import { failureText } from '../../workspace/failures';
import type { Workspace } from '../../workspace/workspace';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import {
  deletedImportCount,
  runOneTimeImport,
  undoOneTimeImport,
  type ImportDeps,
  type ImportResult,
} from '../sync/oneTimeImport';
import { isInboxList } from '../sync/plan';
import type { RemoteList, RemoteSection, TaskSource } from '../sync/types';
import { tasksText } from '../texts';
import { showImportUndo } from './importNotice';

/** The text of an import's result. */
export function importResultText(result: Pick<ImportResult, 'taskIds' | 'skipped'>): string {
  const done = tasksText('import_done', { count: result.taskIds.length });
  return result.skipped > 0 ? `${done} ${tasksText('import_skipped', { count: result.skipped })}` : done;
}

/** The text of an undone import. */
export function undoResultText(result: { removed: number; kept: number }): string {
  const done = tasksText('undo_done', { count: result.removed });
  return result.kept > 0 ? `${done} ${tasksText('undo_kept', { count: result.kept })}` : done;
}

/** Choosing lists (and Todoist sections) to copy in once, and the import's result with undo. */
export function ImportStep({
  workspace,
  source,
  lists,
  sections = [],
  deps,
}: {
  workspace: Workspace;
  source: TaskSource;
  lists: RemoteList[];
  sections?: RemoteSection[];
  deps: ImportDeps;
}) {
  const deleted = useStoreValue(workspace, (state) => deletedImportCount(state, source));
  const [listIds, setListIds] = useState<string[]>([]);
  const [sectionIds, setSectionIds] = useState<string[]>([]);
  const [unsectioned, setUnsectioned] = useState(false);
  const [reimport, setReimport] = useState(false);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [result, setResult] = useState<ImportResult | null>(null);

  const inboxes = source === 'todoist' ? lists.filter(isInboxList) : [];
  const others = lists.filter((list) => !inboxes.includes(list));
  const toggle = (ids: string[], id: string, on: boolean) =>
    on ? [...ids.filter((each) => each !== id), id] : ids.filter((each) => each !== id);

  const start = async () => {
    setBusy(true);
    setError(null);
    setMessage(null);
    try {
      const done = await runOneTimeImport(deps, {
        source,
        listIds,
        sectionIds,
        unsectioned,
        reimportDeleted: reimport,
      });
      setResult(done);
      setMessage(importResultText(done));
      showImportUndo(workspace, done);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  const undo = async () => {
    if (!result) return;
    setBusy(true);
    try {
      setMessage(undoResultText(await undoOneTimeImport(deps, result)));
      setResult(null);
      showImportUndo(workspace, null);
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="accounts-import" data-testid="accounts-import">
      <fieldset className="accounts-lists">
        <legend>
          {tasksText('import_lists')} <small>{tasksText('import_chosen', { count: listIds.length })}</small>
        </legend>
        {inboxes.map((inbox) => {
          const own = sections.filter((section) => section.listId === inbox.id && section.deleted !== true);
          const chooseInbox = (part: { sections?: string[]; unsectioned?: boolean }) => {
            const nextSections = part.sections ?? sectionIds;
            const nextUnsectioned = part.unsectioned ?? unsectioned;
            setSectionIds(nextSections);
            setUnsectioned(nextUnsectioned);
            const any = nextUnsectioned || own.some((section) => nextSections.includes(section.id));
            setListIds((ids) => toggle(ids, inbox.id, any));
          };
          return (
            <div key={inbox.id} className="accounts-inbox">
              <label>
                <input
                  type="checkbox"
                  checked={listIds.includes(inbox.id)}
                  onChange={(e) =>
                    chooseInbox({
                      sections: e.target.checked
                        ? [...new Set([...sectionIds, ...own.map((section) => section.id)])]
                        : sectionIds.filter((id) => !own.some((section) => section.id === id)),
                      unsectioned: e.target.checked,
                    })
                  }
                />
                {inbox.title}
              </label>
              {own.map((section) => (
                <label key={section.id} className="accounts-section">
                  <input
                    type="checkbox"
                    checked={sectionIds.includes(section.id)}
                    onChange={(e) => chooseInbox({ sections: toggle(sectionIds, section.id, e.target.checked) })}
                  />
                  {section.title}
                </label>
              ))}
              <label className="accounts-section">
                <input
                  type="checkbox"
                  checked={unsectioned}
                  onChange={(e) => chooseInbox({ unsectioned: e.target.checked })}
                />
                {tasksText('unsectioned')}
              </label>
            </div>
          );
        })}
        {others.map((list) => (
          <label key={list.id}>
            <input
              type="checkbox"
              data-testid={`import-list-${list.id}`}
              checked={listIds.includes(list.id)}
              onChange={(e) => setListIds((ids) => toggle(ids, list.id, e.target.checked))}
            />
            {list.title}
            {!list.writable && <small> {tasksText('read_only')}</small>}
          </label>
        ))}
      </fieldset>
      {deleted > 0 && (
        <label>
          <input type="checkbox" checked={reimport} onChange={(e) => setReimport(e.target.checked)} />
          {tasksText('reimport_deleted')} <small>{tasksText('reimport_deleted_hint', { count: deleted })}</small>
        </label>
      )}
      <button
        type="button"
        data-testid="import-start"
        disabled={busy || listIds.length === 0}
        onClick={() => void start()}
      >
        {tasksText('import_start')}
      </button>
      {message && (
        <p role="status" data-testid="import-result">
          {message}{' '}
          {result && (
            <button type="button" disabled={busy} onClick={() => void undo()}>
              {tasksText('undo')}
            </button>
          )}
        </p>
      )}
      {error && (
        <p className="accounts-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
