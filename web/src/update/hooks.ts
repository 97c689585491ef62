import { useEffect, useState, useSyncExternalStore } from 'react';
import { loadUpdatePreferences, onUpdatePreferencesChange, type UpdatePreferences } from './preferences';
import type { Locale } from '../shell/i18n';
import type { UpdateState, UpdateStore } from './state';

/** What every update view takes: the store, whether updates are available here, the language. */
export interface UpdateViewProps {
  store: UpdateStore;
  available: boolean;
  locale?: Locale;
}

export function useUpdateState(store: UpdateStore): UpdateState {
  return useSyncExternalStore(
    (onChange) => store.subscribe(onChange),
    () => store.getState(),
  );
}

export function useUpdatePreferences(): UpdatePreferences {
  const [prefs, setPrefs] = useState(loadUpdatePreferences);
  useEffect(() => onUpdatePreferencesChange(setPrefs), []);
  return prefs;
}
