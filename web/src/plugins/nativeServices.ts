// The native services behind three built-in plugins: usage tracking, the
// clipboard history and the screen cat. Installing or removing the plugin
// switches its service, and while the main window runs its `enabled` flag
// follows the plugin state. Outside the desktop program every call fails as an
// unsupported capability.
import { UnsupportedCapabilityError, invoke, isDesktopShell } from '../ipc';
import type { WorkspaceStore } from '../workspace/store';
import { CLIPBOARD_PLUGIN_ID, SCREEN_CAT_PLUGIN_ID } from './builtin/simple';
import { USAGE_PERMISSION, USAGE_PLUGIN_ID } from './builtin/usage';
import { isPluginActive } from './host';
import type { PluginPermission, PluginState } from './types';

export interface NativeServiceConfig {
  enabled: boolean;
  allowed?: boolean;
  paused?: boolean;
  titles?: boolean;
  sites?: boolean;
}

/** What the plugin host needs of a native service. */
export interface NativeService {
  available: boolean;
  configure(config: NativeServiceConfig): Promise<unknown>;
  clear(): Promise<unknown>;
}

function commandService(capability: string, configure: string, clear: string | null, desktop: boolean): NativeService {
  if (!desktop) {
    const refuse = () => Promise.reject(new UnsupportedCapabilityError(capability));
    return { available: false, configure: refuse, clear: refuse };
  }
  return {
    available: true,
    configure: (config) => invoke(configure, { config }),
    clear: () => (clear ? invoke(clear) : Promise.resolve(null)),
  };
}

export const clipboardService = (desktop: boolean = isDesktopShell()) =>
  commandService('clipboard', 'clipboard_configure', 'clipboard_clear', desktop);

export const screenCatService = (desktop: boolean = isDesktopShell()) =>
  commandService('screen-cat', 'screen_cat_configure', null, desktop);

/** The native-backed plugins: the permission that switches each service on, and whether focus re-sends it. */
export const NATIVE_PLUGINS: readonly {
  pluginId: string;
  permission: PluginPermission;
  service: 'usage' | 'clipboard' | 'screenCat';
  followsFocus: boolean;
}[] = [
  { pluginId: USAGE_PLUGIN_ID, permission: USAGE_PERMISSION, service: 'usage', followsFocus: true },
  { pluginId: CLIPBOARD_PLUGIN_ID, permission: 'clipboard.read', service: 'clipboard', followsFocus: true },
  { pluginId: SCREEN_CAT_PLUGIN_ID, permission: 'screen.read', service: 'screenCat', followsFocus: false },
];

export type NativeServices = Record<(typeof NATIVE_PLUGINS)[number]['service'], NativeService>;

const nativeOf = (pluginId: string) => NATIVE_PLUGINS.find((p) => p.pluginId === pluginId);

/** After an install or a change of permissions: the service follows the grant and counts as agreed to. */
export async function activateNativePlugin(
  state: PluginState,
  pluginId: string,
  services: NativeServices,
): Promise<void> {
  const native = nativeOf(pluginId);
  if (!native) return;
  await services[native.service].configure({
    enabled: isPluginActive(state, pluginId, native.permission),
    allowed: true,
  });
}

/** After an uninstall: the service is switched off, and what it recorded erased when the data goes too. */
export async function deactivateNativePlugin(
  pluginId: string,
  erase: boolean,
  services: NativeServices,
): Promise<void> {
  const native = nativeOf(pluginId);
  if (!native) return;
  const service = services[native.service];
  const off: NativeServiceConfig =
    native.service === 'usage'
      ? { enabled: false, allowed: false, paused: false, titles: false, sites: false }
      : { enabled: false, allowed: false };
  await service.configure(off);
  if (erase && native.service !== 'screenCat') await service.clear();
}

/**
 * Keeps one service's `enabled` in step with its plugin: at start, on every
 * change of the plugin state and (when it follows focus) when the window gains
 * focus; false at the end. Failures are ignored: the next occasion sends again.
 */
export function followNativePlugin(
  store: WorkspaceStore,
  pluginId: string,
  service: NativeService,
  target: Pick<Window, 'addEventListener' | 'removeEventListener'> = window,
): () => void {
  const native = nativeOf(pluginId);
  if (!native || !service.available) return () => undefined;
  const send = (enabled: boolean) => void service.configure({ enabled }).catch(() => undefined);
  const granted = () => isPluginActive(store.getState().plugins, pluginId, native.permission);
  let plugins = store.getState().plugins;
  send(granted());
  const stopStore = store.subscribe((next) => {
    if (next.plugins === plugins) return;
    plugins = next.plugins;
    send(granted());
  });
  const onFocus = () => send(granted());
  if (native.followsFocus) target.addEventListener('focus', onFocus);
  return () => {
    stopStore();
    if (native.followsFocus) target.removeEventListener('focus', onFocus);
    send(false);
  };
}
