// What keeps the plugins running while the main window shows a workspace: in
// the desktop program the packaged plugins of the current owner (a scope per
// owner, the list refreshed every second), the native services of the
// built-in plugins and the screen cat's requests; everywhere the timers that
// fall due. Inside the desktop program the tray bridge completes due timers
// itself before it pushes the focus timer to the menu bar.
import type { Locale } from '../shell/i18n';
import { usageService } from '../usage/usageService';
import type { Workspace } from '../workspace/workspace';
import { createPluginApi } from './api';
import type { LocalPluginService } from './localService';
import {
  NATIVE_PLUGINS,
  clipboardService,
  followNativePlugin,
  screenCatService,
  type NativeServices,
} from './nativeServices';
import { handleScreenCatAction, type ScreenCatRequest } from './screenCat';

export const LOCAL_REFRESH_MS = 1_000;
export const TIMER_PASS_MS = 1_000;
export const SCREEN_CAT_ACTION_EVENT = 'screen-cat-action';

export interface PluginWiringDeps {
  workspace: Workspace;
  desktop: boolean;
  local: LocalPluginService;
  services: NativeServices;
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  listen: (event: string, handler: (event: { payload: unknown }) => void) => Promise<() => void>;
  storage: Storage;
  locale: () => Locale;
  now?: () => number;
  log?: (...args: unknown[]) => void;
}

export function defaultNativeServices(desktop: boolean): NativeServices {
  return { usage: usageService(), clipboard: clipboardService(desktop), screenCat: screenCatService(desktop) };
}

/** Starts the wiring; the function it gives undoes everything, once. */
export function startPluginWiring(deps: PluginWiringDeps): () => void {
  const { workspace, local } = deps;
  const { store, scope } = workspace;
  const log = deps.log ?? console.error;
  const stops: (() => void)[] = [];

  if (deps.desktop) {
    local.start();
    const openScope = () => void local.scope(scope.id(), scope.epoch()).catch(() => undefined);
    if (scope.bound()) openScope();
    stops.push(
      store.subscribe((next, previous) => {
        if (next.owner !== null && next.owner !== previous.owner) openScope();
      }),
    );
    const refresh = setInterval(() => void local.refresh().catch(() => undefined), LOCAL_REFRESH_MS);
    stops.push(() => clearInterval(refresh));
    stops.push(() => local.stop());

    for (const native of NATIVE_PLUGINS)
      stops.push(followNativePlugin(store, native.pluginId, deps.services[native.service]));

    const unlisten = deps.listen(SCREEN_CAT_ACTION_EVENT, ({ payload }) => {
      const request = (payload ?? {}) as ScreenCatRequest;
      let ack;
      try {
        ack = handleScreenCatAction({ store, storage: deps.storage, locale: deps.locale }, request);
      } catch (error) {
        log('screen cat action', error);
        ack = { requestId: request.requestId, error: String(error), ids: [] };
      }
      deps.invoke('screen_cat_ack', { ack }).catch((error: unknown) => log('screen cat ack', error));
    });
    stops.push(
      () =>
        void unlisten.then(
          (stop) => stop(),
          () => undefined,
        ),
    );
  } else {
    const plugins = createPluginApi({ store, now: deps.now, epoch: scope.epoch });
    const pass = setInterval(() => plugins.reconcilePluginTimers(), TIMER_PASS_MS);
    stops.push(() => clearInterval(pass));
  }

  let stopped = false;
  return () => {
    if (stopped) return;
    stopped = true;
    for (const stop of stops.reverse()) stop();
  };
}
