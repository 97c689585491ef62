// Installing and uninstalling a built-in plugin from the market or the
// settings: the host change, stored at once, then the native side of the
// plugins that have one (usage tracking, the clipboard history, the screen
// cat). A refusal of the host is thrown before anything is stored; a failure
// of the native step comes back as the rejected promise.
import { isDesktopShell } from '../../ipc';
import type { WorkspaceStore } from '../../workspace/store';
import { createPluginApi } from '../api';
import { defaultNativeServices } from '../desktopWiring';
import { activateNativePlugin, deactivateNativePlugin, type NativeServices } from '../nativeServices';
import type { PluginPlatform } from '../types';

const programServices = () => defaultNativeServices(isDesktopShell());

export function installBuiltIn(
  store: WorkspaceStore,
  platform: PluginPlatform,
  pluginId: string,
  grants: readonly string[],
  aiEnabled = false,
  services: NativeServices | undefined = undefined,
): Promise<void> {
  createPluginApi({ store, platform }).installPlugin(pluginId, grants, aiEnabled);
  return activateNativePlugin(store.getState().plugins, pluginId, services ?? programServices());
}

export function uninstallBuiltIn(
  store: WorkspaceStore,
  pluginId: string,
  erase: boolean,
  services: NativeServices = programServices(),
): Promise<void> {
  createPluginApi({ store }).uninstallPlugin(pluginId, erase);
  return deactivateNativePlugin(pluginId, erase, services);
}
