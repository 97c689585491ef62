import { currentLocale } from '../shell/i18n';
import { saveUpdatePreferences } from './preferences';
import { useUpdatePreferences, useUpdateState, type UpdateViewProps } from './hooks';
import { aboutAction } from './surface';
import { errorMessageKey, statusLine, updateText } from './texts';

/** The update part of the settings dialog's About section; nothing where updates are unavailable. */
export function AboutUpdates({ store, available, locale = currentLocale() }: UpdateViewProps) {
  const state = useUpdateState(store);
  const prefs = useUpdatePreferences();
  if (!available) return null;
  const action = aboutAction(state);
  const run = () => void (action.run === 'install' ? store.install() : store.check(true));
  return (
    <section className="about-updates" aria-labelledby="about-updates-title">
      <h3 id="about-updates-title">{updateText('update_title', locale)}</h3>
      <p className="update-status" data-testid="update-status">
        {statusLine(state, prefs.automatic, locale)}
      </p>
      <button type="button" className="primary" disabled={action.working} aria-busy={action.working} onClick={run}>
        {action.working && <span className="spinner" aria-hidden="true" />}
        {updateText(action.label, locale)}
      </button>
      <label className="switch">
        <input
          type="checkbox"
          role="switch"
          checked={prefs.automatic}
          onChange={(e) => saveUpdatePreferences({ automatic: e.target.checked })}
        />
        <span>
          {updateText('update_automatic', locale)}
          <small>{updateText('update_automatic_description', locale)}</small>
        </span>
      </label>
      {state.error && state.phase !== 'error' && (
        <p className="update-error">{updateText(errorMessageKey(state.error), locale)}</p>
      )}
      {state.notes && (
        <details className="update-notes">
          <summary>{updateText('update_notes', locale)}</summary>
          <pre>{state.notes}</pre>
        </details>
      )}
    </section>
  );
}
