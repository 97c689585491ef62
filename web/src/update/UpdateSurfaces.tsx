import { useState } from 'react';
import { currentLocale, type Locale } from '../shell/i18n';
import { rememberUpdateChoice } from './preferences';
import { useUpdatePreferences, useUpdateState, type UpdateViewProps } from './hooks';
import type { UpdateStore } from './state';
import { updateSurface } from './surface';
import { errorMessageKey, statusLine, updateText } from './texts';

/** The main window's update prompt, progress panel and installing overlay. */
export function UpdateSurfaces({ store, available, locale = currentLocale() }: UpdateViewProps) {
  const state = useUpdateState(store);
  const prefs = useUpdatePreferences();
  if (!available) return null;
  switch (updateSurface(state, prefs)) {
    case 'prompt':
      return <UpdatePrompt store={store} version={state.version ?? ''} locale={locale} />;
    case 'overlay':
      return (
        <div className="update-overlay" role="alert" aria-busy="true">
          <p>{updateText('update_installing', locale)}</p>
        </div>
      );
    case 'panel':
      return (
        <section className="update-panel" aria-live="polite" data-testid="update-panel">
          <p className="update-status">{statusLine(state, prefs.automatic, locale)}</p>
          {state.error && <p className="update-error">{updateText(errorMessageKey(state.error), locale)}</p>}
          <div className="update-buttons">
            <button type="button" onClick={() => store.dismiss()}>
              {updateText('update_later', locale)}
            </button>
            {state.phase === 'ready' && (
              <button type="button" className="primary" onClick={() => void store.install()}>
                {updateText('update_restart', locale)}
              </button>
            )}
          </div>
        </section>
      );
    default:
      return null;
  }
}

function UpdatePrompt({ store, version, locale }: { store: UpdateStore; version: string; locale: Locale }) {
  const [dontRemind, setDontRemind] = useState(false);
  const answer = (download: boolean) => {
    if (dontRemind) rememberUpdateChoice(download);
    if (download) void store.check(true);
    else store.dismiss();
  };
  return (
    <div className="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && store.dismiss()}>
      <div
        className="dialog update-prompt"
        role="dialog"
        aria-modal="true"
        aria-labelledby="update-prompt-title"
        onKeyDown={(e) => e.key === 'Escape' && store.dismiss()}
      >
        <h2 id="update-prompt-title">{updateText('update_prompt_title', locale, { version })}</h2>
        <p>{updateText('update_prompt_description', locale)}</p>
        <label className="checkbox">
          <input type="checkbox" checked={dontRemind} onChange={(e) => setDontRemind(e.target.checked)} />
          {updateText('update_dont_remind', locale)}
        </label>
        <p className="hint">{updateText('update_manual_hint', locale)}</p>
        <div className="dialog-buttons">
          <button type="button" onClick={() => answer(false)}>
            {updateText('update_prompt_no', locale)}
          </button>
          <button type="button" className="primary" autoFocus onClick={() => answer(true)}>
            {updateText('update_prompt_yes', locale)}
          </button>
        </div>
      </div>
    </div>
  );
}
