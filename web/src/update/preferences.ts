// Update preferences, kept in the web view's local storage.
export const UPDATE_PREFERENCES_KEY = 'zarp-calendar-updates';

export interface UpdatePreferences {
  automatic: boolean;
  suppressUpdatePrompt: boolean;
  downloadAutomatically: boolean;
}

const DEFAULTS: UpdatePreferences = {
  automatic: true,
  suppressUpdatePrompt: false,
  downloadAutomatically: false,
};

type Listener = (prefs: UpdatePreferences) => void;
const listeners = new Set<Listener>();

/** Stored values of the right type win; anything else falls back to the default. */
export function loadUpdatePreferences(storage: Storage = localStorage): UpdatePreferences {
  let stored: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(storage.getItem(UPDATE_PREFERENCES_KEY) ?? '{}');
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) stored = parsed as Record<string, unknown>;
  } catch {
    // A damaged entry counts as none.
  }
  const pick = (key: keyof UpdatePreferences) => (typeof stored[key] === 'boolean' ? stored[key] : DEFAULTS[key]);
  return {
    automatic: pick('automatic'),
    suppressUpdatePrompt: pick('suppressUpdatePrompt'),
    downloadAutomatically: pick('downloadAutomatically'),
  };
}

export function saveUpdatePreferences(
  change: Partial<UpdatePreferences>,
  storage: Storage = localStorage,
): UpdatePreferences {
  const next = { ...loadUpdatePreferences(storage), ...change };
  try {
    storage.setItem(UPDATE_PREFERENCES_KEY, JSON.stringify(next));
  } catch {
    // Storage full or denied: the change still holds for this page.
  }
  for (const listener of listeners) listener(next);
  return next;
}

/** The prompt's "don't remind me" box: never prompt again, download per the choice. */
export function rememberUpdateChoice(download: boolean, storage: Storage = localStorage): UpdatePreferences {
  return saveUpdatePreferences({ suppressUpdatePrompt: true, downloadAutomatically: download }, storage);
}

export function onUpdatePreferencesChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
