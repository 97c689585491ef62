// The main window's update flow: one service, one state and one scheduler per page.
import { loadUpdatePreferences, onUpdatePreferencesChange } from './preferences';
import { createUpdateScheduler } from './scheduler';
import { chooseUpdateService } from './service';
import { createUpdateStore } from './state';
import { workspaceWork } from '../shell/workspaceWork';

export * from './busy';
export * from './preferences';
export * from './scheduler';
export * from './service';
export * from './state';
export * from './texts';

export const updateService = chooseUpdateService();

export const updateStore = createUpdateStore({
  service: updateService,
  preferences: () => loadUpdatePreferences(),
  work: workspaceWork,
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
