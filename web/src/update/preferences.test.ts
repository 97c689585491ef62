// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { isWorkBusy, type WorkSnapshot } from './busy';
import {
  UPDATE_PREFERENCES_KEY,
  loadUpdatePreferences,
  onUpdatePreferencesChange,
  rememberUpdateChoice,
  saveUpdatePreferences,
} from './preferences';

beforeEach(() => localStorage.clear());

describe('update preferences', () => {
  it('defaults, and falls back per field for damaged entries', () => {
    const defaults = { automatic: true, suppressUpdatePrompt: false, downloadAutomatically: false };
    expect(loadUpdatePreferences()).toEqual(defaults);
    for (const stored of ['not json', '[true]', 'null', '{"automatic": "no"}']) {
      localStorage.setItem(UPDATE_PREFERENCES_KEY, stored);
      expect(loadUpdatePreferences()).toEqual(defaults);
    }
    localStorage.setItem(UPDATE_PREFERENCES_KEY, '{"automatic": false, "downloadAutomatically": 1}');
    expect(loadUpdatePreferences()).toEqual({ ...defaults, automatic: false });
  });

  it('remembers the prompt choice as two fields and tells listeners', () => {
    const seen: boolean[] = [];
    const stop = onUpdatePreferencesChange((p) => seen.push(p.downloadAutomatically));
    saveUpdatePreferences({ automatic: false });
    rememberUpdateChoice(true);
    stop();
    rememberUpdateChoice(false);
    expect(JSON.parse(localStorage.getItem(UPDATE_PREFERENCES_KEY)!)).toEqual({
      automatic: false,
      suppressUpdatePrompt: true,
      downloadAutomatically: false,
    });
    expect(seen).toEqual([false, true]);
  });
});

describe('busy work', () => {
  const quiet: WorkSnapshot = {
    runningAgentMessageIds: [],
    pendingEventDeletions: 0,
    blocks: [{ remoteSync: 'synced' }, {}],
    aiOperations: [{ status: 'applied' }, { status: 'undone' }],
    proposals: [{ status: 'pending' }, { status: 'applied' }],
  };
  it.each([
    ['nothing in flight', {}, false],
    ['an agent message runs', { runningAgentMessageIds: ['m1'] }, true],
    ['an event deletion is in flight', { pendingEventDeletions: 1 }, true],
    ['a block waits for its remote sync', { blocks: [{ remoteSync: 'pending' }] }, true],
    ['an AI operation applies', { aiOperations: [{ status: 'applying' }] }, true],
    ['an AI operation is undone', { aiOperations: [{ status: 'undoing' }] }, true],
    ['a proposal applies', { proposals: [{ status: 'applying' }] }, true],
  ] as [string, Partial<WorkSnapshot>, boolean][])('%s', (_name, change, busy) => {
    expect(isWorkBusy({ ...quiet, ...change })).toBe(busy);
  });
});
