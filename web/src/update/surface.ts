// What the update interface shows for a state: the main window's prompt, panel
// or overlay, and the About section's action button.
import type { UpdatePreferences } from './preferences';
import type { UpdateState } from './state';
import type { UpdateMessageKey } from './texts';

export type UpdateSurface = 'prompt' | 'overlay' | 'panel' | null;

export function updateSurface(state: UpdateState, prefs: UpdatePreferences): UpdateSurface {
  if (state.phase === 'available' && !state.dismissed && !prefs.suppressUpdatePrompt) return 'prompt';
  if (state.phase === 'installing') return 'overlay';
  if ((state.phase === 'downloading' || state.phase === 'ready') && !state.dismissed) return 'panel';
  return null;
}

export interface UpdateAction {
  label: UpdateMessageKey;
  run: 'install' | 'check';
  /** Disabled with a spinning icon while work runs. */
  working: boolean;
}

export function aboutAction(state: UpdateState): UpdateAction {
  const working = state.phase === 'checking' || state.phase === 'downloading' || state.phase === 'installing';
  if (state.phase === 'ready') return { label: 'update_restart', run: 'install', working };
  if (state.phase === 'available' || (state.phase === 'error' && state.version !== undefined))
    return { label: 'update_download', run: 'check', working };
  return { label: 'update_check', run: 'check', working };
}

/** The settings dialog's About entry says "NEW" while a version is known. */
export function aboutBadge(available: boolean, state: UpdateState): boolean {
  return available && state.version !== undefined;
}
