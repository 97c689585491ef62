// The main window's update flow: one service, one state and one scheduler per page.
import { loadUpdatePreferences, onUpdatePreferencesChange } from './preferences';
import { createUpdateScheduler } from './scheduler';
import { chooseUpdateService } from './service';
import { createUpdateStore, type UpdateWork } from './state';

export * from './busy';
export * from './preferences';
export * from './scheduler';
export * from './service';
export * from './state';
export * from './texts';

// The workspace store registers what counts as work in flight; until it does,
// nothing is in flight and there is nothing to save.
let workSource: UpdateWork = {
  isBusy: () => false,
  waitForSyncs: () => Promise.resolve(),
  flush: () => Promise.resolve(),
};
export function setUpdateWorkSource(source: UpdateWork): void {
  workSource = source;
}

export const updateService = chooseUpdateService();

export const updateStore = createUpdateStore({
  service: updateService,
  preferences: () => loadUpdatePreferences(),
  work: () => workSource,
});

export const updateScheduler = createUpdateScheduler({
  check: () => updateStore.check(false),
  phase: () => updateStore.getState().phase,
  automatic: () => updateService.available && loadUpdatePreferences().automatic,
  onAutomaticChange: (listener) => {
    let last = loadUpdatePreferences().automatic;
    return onUpdatePreferencesChange((prefs) => {
      if (prefs.automatic !== last) listener((last = prefs.automatic));
    });
  },
  pageStartedAt: performance.timeOrigin,
});
