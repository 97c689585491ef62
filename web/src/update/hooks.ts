import { useEffect, useState, useSyncExternalStore } from 'react';
import { loadUpdatePreferences, onUpdatePreferencesChange, type UpdatePreferences } from './preferences';
import type { UpdateState, UpdateStore } from './state';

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
