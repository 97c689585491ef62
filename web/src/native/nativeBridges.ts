// The main window's bridges to the native surfaces, started while a workspace
// is loaded inside the desktop shell and stopped with it.
import { invoke, listen } from '../ipc';
import { currentLocale } from '../shell/i18n';
import type { Workspace } from '../workspace/workspace';
import { startIslandBridge } from './island/bridge';
import { startTrayBridge } from './tray/bridge';

export interface MainWindowActions {
  navigate: (path: string) => void;
  openSettings: (page?: string) => void;
  notify: (text: string) => void;
}

const invokeAny = (command: string, args?: Record<string, unknown>) => invoke<unknown>(command, args ?? {});
const listenAny = (event: string, handler: (event: { payload: unknown }) => void) => listen<unknown>(event, handler);

export function startNativeBridges(workspace: Workspace, actions: MainWindowActions): () => void {
  const stopTray = startTrayBridge({
    store: workspace.store,
    invoke: invokeAny,
    listen: listenAny,
    locale: currentLocale,
    epoch: workspace.scope.epoch,
    ...actions,
  });
  const stopIsland = startIslandBridge({
    store: workspace.store,
    invoke: invokeAny,
    listen: listenAny,
    locale: currentLocale,
    epoch: workspace.scope.epoch,
  });
  return () => {
    stopTray();
    stopIsland();
  };
}
