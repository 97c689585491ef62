// The main window's bridges to the native surfaces, started while a workspace
// is loaded inside the desktop shell and stopped with it.
import { invoke, listen } from '../ipc';
import { desktopImageBackend } from '../notes/noteImages';
import { bytesToBase64 } from '../shell/base64';
import { currentLocale } from '../shell/i18n';
import type { Workspace } from '../workspace/workspace';
import { agentLogRule, migrateLegacyAgentBlocks } from './island/aiLog';
import { agentSessions, onIslandAgents } from './island/agents';
import { startIslandBridge } from './island/bridge';
import { companionRules } from './island/companion';
import { morningBriefStart } from './island/morningBrief';
import { islandPreferencesClient, startMorningBriefScheduler } from './island/preferences';
import { startTrayBridge, storedNoticeSwitch } from './tray/bridge';
import { assistantPanelTurn } from '../chat/chatRequests';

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
    ...storedNoticeSwitch,
    ...actions,
    // "Defer" in the tray asks the assistant in a new chat thread.
    askAssistant: (message) => void assistantPanelTurn(message),
  });
  const { store, scope } = workspace;
  const stopIsland = startIslandBridge({
    store,
    invoke: invokeAny,
    listen: listenAny,
    locale: currentLocale,
    epoch: scope.epoch,
    migrate: () => migrateLegacyAgentBlocks(store, currentLocale()),
    rules: {
      'agent-log': agentLogRule({ store, invoke: invokeAny, epoch: scope.epoch, notify: actions.notify }),
      ...companionRules({ invoke: invokeAny, state: store.getState, locale: currentLocale }),
    },
    storeImage: async (bytes, mime) => {
      const id = crypto.randomUUID();
      await desktopImageBackend(invokeAny).save(scope.id(), id, { mime, data: bytesToBase64(bytes) });
      return `![](zarp-image:${id})`;
    },
    onAgents: (payload) => onIslandAgents(payload, { store, workspaceId: scope.id, bound: scope.bound }),
  });
  const preferences = islandPreferencesClient(invokeAny, listenAny, true);
  const stopSettings = preferences.subscribeSettings(() => actions.openSettings('island'));
  // The morning brief runs as a chat turn on the chosen assistant; the built-in one never starts it.
  const stopBrief = startMorningBriefScheduler({
    client: preferences,
    start: morningBriefStart({
      state: store.getState,
      sessions: () => agentSessions.get().sessions,
      english: () => currentLocale() === 'en',
      turn: assistantPanelTurn,
      command: preferences.command,
      notify: actions.notify,
    }),
  });
  return () => {
    stopTray();
    stopIsland();
    stopBrief();
    void stopSettings.then(
      (stop) => stop(),
      () => undefined,
    );
  };
}
