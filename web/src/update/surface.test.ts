import { describe, expect, it } from 'vitest';
import type { UpdatePreferences } from './preferences';
import type { UpdateState } from './state';
import { aboutAction, aboutBadge, updateSurface } from './surface';

const prefs: UpdatePreferences = { automatic: true, suppressUpdatePrompt: false, downloadAutomatically: false };
const state = (patch: Partial<UpdateState>): UpdateState => ({ phase: 'idle', dismissed: false, ...patch });

describe('what the main window shows', () => {
  it.each([
    [{ phase: 'available', version: '0.2.0' }, prefs, 'prompt'],
    [{ phase: 'available', version: '0.2.0', dismissed: true }, prefs, null],
    // Suppressed prompt: only the status line and the badge change.
    [{ phase: 'available', version: '0.2.0' }, { ...prefs, suppressUpdatePrompt: true }, null],
    [{ phase: 'installing' }, prefs, 'overlay'],
    [{ phase: 'installing', dismissed: true }, prefs, 'overlay'],
    [{ phase: 'downloading', progress: 40 }, prefs, 'panel'],
    [{ phase: 'ready', progress: 100 }, prefs, 'panel'],
    [{ phase: 'ready', dismissed: true }, prefs, null],
    [{ phase: 'error', error: 'download' }, prefs, null],
    [{ phase: 'latest' }, prefs, null],
    [{ phase: 'checking' }, prefs, null],
  ] as [Partial<UpdateState>, UpdatePreferences, string | null][])('%o → %s', (patch, p, surface) => {
    expect(updateSurface(state(patch), p)).toBe(surface);
  });
});

describe("the About section's button and badge", () => {
  it.each([
    [{ phase: 'idle' }, 'update_check', 'check', false],
    [{ phase: 'checking' }, 'update_check', 'check', true],
    [{ phase: 'latest' }, 'update_check', 'check', false],
    [{ phase: 'available', version: '0.2.0' }, 'update_download', 'check', false],
    [{ phase: 'downloading', version: '0.2.0' }, 'update_check', 'check', true],
    [{ phase: 'error', error: 'download', version: '0.2.0' }, 'update_download', 'check', false],
    [{ phase: 'error', error: 'check' }, 'update_check', 'check', false],
    [{ phase: 'ready', version: '0.2.0' }, 'update_restart', 'install', false],
    [{ phase: 'installing', version: '0.2.0' }, 'update_check', 'check', true],
  ] as [Partial<UpdateState>, string, string, boolean][])('%o → %s', (patch, label, run, working) => {
    expect(aboutAction(state(patch))).toEqual({ label, run, working });
  });

  it('shows "NEW" only while updates are available and a version is known', () => {
    expect(aboutBadge(true, state({ phase: 'available', version: '0.2.0' }))).toBe(true);
    expect(aboutBadge(false, state({ phase: 'available', version: '0.2.0' }))).toBe(false);
    expect(aboutBadge(true, state({ phase: 'latest' }))).toBe(false);
  });
});
