import { useState, useSyncExternalStore } from 'react';
import { failureText } from '../../workspace/failures';
import type { Workspace } from '../../workspace/workspace';
import { undoOneTimeImport } from '../sync/oneTimeImport';
import { tasksText } from '../texts';
import { importResultText, undoResultText } from './ImportStep';
import { importUndoOf, showImportUndo, subscribeImportUndo } from './importNotice';

/** The last one-time import, with its undo, until undone or dismissed. */
export function ImportUndoNotice({ workspace }: { workspace: Workspace }) {
  const result = useSyncExternalStore(subscribeImportUndo, () => importUndoOf(workspace));
  const [message, setMessage] = useState<string | null>(null);
  if (!result && !message) return null;
  const undo = async () => {
    if (!result) return;
    try {
      const done = await undoOneTimeImport(
        { store: workspace.store, persist: () => workspace.persistence.flush() },
        result,
      );
      setMessage(undoResultText(done));
    } catch (failure) {
      setMessage(failureText(failure));
    }
    showImportUndo(workspace, null);
  };
  const dismiss = () => {
    setMessage(null);
    showImportUndo(workspace, null);
  };
  return (
    <div className="import-undo-notice" role="status" data-testid="import-undo-notice">
      <span>{message ?? (result ? importResultText(result) : '')}</span>
      {result && (
        <button type="button" onClick={() => void undo()}>
          {tasksText('undo')}
        </button>
      )}
      <button type="button" onClick={dismiss}>
        {tasksText('close')}
      </button>
    </div>
  );
}
