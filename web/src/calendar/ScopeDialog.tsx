// The recurring-scope dialog: which events of a series an edit or delete changes.
import { useState } from 'react';
import { calendarText, type CalendarTextKey } from './texts';
import type { Scope, ScopeRequest } from './viewStore';
import { translateFailure } from './controller';

const SCOPE_LABEL: Record<Scope, CalendarTextKey> = {
  this: 'scope_this',
  following: 'scope_following',
  all: 'scope_all',
};
const DELETE_LABEL: Record<Scope, CalendarTextKey> = {
  this: 'delete_this',
  following: 'delete_following',
  all: 'delete_all',
};

export function ScopeDialog({ request }: { request: ScopeRequest }) {
  const [scope, setScope] = useState<Scope | undefined>(
    request.scopes.includes(request.initial) ? request.initial : request.scopes[0],
  );
  const [notify, setNotify] = useState(request.notify === true);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const edit = request.kind === 'edit';

  const run = async () => {
    if (scope === undefined) return;
    setRunning(true);
    setError(null);
    try {
      await request.run(scope, request.notify !== undefined && notify);
    } catch (failure) {
      setError(translateFailure(failure));
      setRunning(false);
    }
  };

  return (
    <div className="calendar-dialog-backdrop">
      <div className="calendar-dialog" role="dialog" aria-modal="true" data-testid="calendar-scope-dialog">
        <h2>{calendarText(edit ? 'scope_edit_title' : 'scope_delete_title', { title: request.title })}</h2>
        <fieldset>
          <legend>{calendarText('scope_group')}</legend>
          {request.scopes.map((option) => (
            <label key={option}>
              <input
                type="radio"
                name="calendar-scope"
                value={option}
                data-testid={`calendar-scope-${option}`}
                checked={scope === option}
                onChange={() => setScope(option)}
              />
              {calendarText(SCOPE_LABEL[option])}
            </label>
          ))}
        </fieldset>
        {request.reversibleOnly && <p className="calendar-note">{calendarText('scope_ai_note')}</p>}
        {edit && scope === 'following' && <p className="calendar-note">{calendarText('scope_following_note')}</p>}
        {edit && request.changes.length > 0 && (
          <ul className="calendar-change-list">
            {request.changes.map((change) => (
              <li key={change.label}>
                <span>{change.label}</span> <strong>{change.after}</strong> <s>{change.before}</s>
              </li>
            ))}
          </ul>
        )}
        {edit && request.notify !== undefined && (
          <label className="calendar-editor-check">
            <input
              type="checkbox"
              role="switch"
              data-testid="calendar-scope-notify"
              checked={notify}
              disabled={running}
              onChange={(e) => setNotify(e.target.checked)}
            />
            {calendarText('notify_participants')}
          </label>
        )}
        {error && (
          <p className="calendar-error" role="alert">
            {error}
          </p>
        )}
        <div className="dialog-buttons">
          {edit ? (
            <>
              <button type="button" onClick={() => request.cancel(true)} disabled={running}>
                {calendarText('discard_changes')}
              </button>
              <button type="button" onClick={() => request.cancel(false)} disabled={running}>
                {calendarText('continue_editing')}
              </button>
              <button
                type="button"
                className="primary"
                data-testid="calendar-scope-run"
                onClick={() => void run()}
                disabled={running || scope === undefined}
              >
                {running ? calendarText('saving') : calendarText('apply_changes')}
              </button>
            </>
          ) : (
            <>
              <button type="button" onClick={() => request.cancel(false)} disabled={running}>
                {calendarText('cancel')}
              </button>
              <button
                type="button"
                className="primary danger"
                data-testid="calendar-scope-run"
                onClick={() => void run()}
                disabled={running || scope === undefined}
              >
                {running ? calendarText('deleting') : calendarText(DELETE_LABEL[scope ?? 'this'])}
              </button>
            </>
          )}
        </div>
      </div>
    </div>
  );
}
