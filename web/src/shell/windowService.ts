// The main window's service: exit coordination, menu commands, the title bar,
// transparency, appearance and glass. Inside the desktop shell each operation
// calls the core or the shell; as a plain web page it falls back.
import { UnsupportedCapabilityError, invoke, isDesktopShell, listen, type UnlistenFn } from '../ipc';
import { isAppStoreDistribution } from './distribution';
import { MAIN_LABEL } from './entryDocument';
import { isMenuCommand, menuCommandOfKey, type MenuCommand } from './menuCommands';

export const WINDOW_CAPABILITY = 'window';
export { MAIN_LABEL };
/** The glass extension's sidebar material. */
export const SIDEBAR_GLASS_MATERIAL = 16;

export type Appearance = 'dark' | 'light' | null;

/** Calls one of the shell's window operations. */
export const windowOp = <T = unknown>(op: string, args: Record<string, unknown> = {}) =>
  invoke<T>(`plugin:window|${op}`, args, { capability: WINDOW_CAPABILITY });

const unsupported = () => Promise.reject(new UnsupportedCapabilityError(WINDOW_CAPABILITY));
const nothing: UnlistenFn = () => undefined;

export interface WindowService {
  /** On the core's exit request runs `save`, then allows the exit whatever the save's outcome. */
  onExitRequested(save: () => unknown): Promise<UnlistenFn>;
  onMenuCommand(handler: (command: MenuCommand) => void): Promise<UnlistenFn>;
  toggleHeaderZoom(): Promise<void>;
  setTitle(title: string): Promise<void>;
  onReduceTransparency(handler: (reduce: boolean) => void): Promise<UnlistenFn>;
  setAppearance(appearance: Appearance): Promise<void>;
  setSidebarGlass(on: boolean): Promise<void>;
}

async function saveThenAllowExit(save: () => unknown): Promise<void> {
  try {
    await save();
  } catch {
    // Quitting goes on: the core must not wait for a save that failed.
  }
  await invoke('app_exit_ready').catch(() => undefined);
}

const desktopService: WindowService = {
  onExitRequested(save) {
    return listen('app-exit-requested', () => void saveThenAllowExit(save));
  },
  onMenuCommand(handler) {
    return listen<unknown>('menu-command', ({ payload }) => {
      if (isMenuCommand(payload)) handler(payload);
    });
  },
  async toggleHeaderZoom() {
    await invoke('toggle_header_zoom', {}, { capability: WINDOW_CAPABILITY });
  },
  async setTitle(title) {
    await windowOp('set_title', { label: MAIN_LABEL, value: title });
  },
  async onReduceTransparency(handler) {
    const stop = await listen<unknown>('reduce-transparency-changed', ({ payload }) => handler(payload === true));
    invoke<unknown>('reduce_transparency').then(
      (reduce) => handler(reduce === true),
      () => undefined,
    );
    return stop;
  },
  async setAppearance(appearance) {
    await windowOp('set_theme', { label: MAIN_LABEL, value: appearance });
  },
  async setSidebarGlass(on) {
    const config = on ? { enabled: true, material: SIDEBAR_GLASS_MATERIAL } : { enabled: false };
    await invoke(
      'plugin:liquid-glass|set_liquid_glass_effect',
      { label: MAIN_LABEL, config },
      { capability: WINDOW_CAPABILITY },
    ).catch(() => undefined);
  },
};

const pageService: WindowService = {
  onExitRequested: () => Promise.resolve(nothing),
  onMenuCommand(handler) {
    const onKey = (event: KeyboardEvent) => {
      const command = menuCommandOfKey(event);
      if (!command) return;
      event.preventDefault();
      handler(command);
    };
    window.addEventListener('keydown', onKey);
    return Promise.resolve(() => window.removeEventListener('keydown', onKey));
  },
  toggleHeaderZoom: unsupported,
  async setTitle(title) {
    document.title = title;
  },
  onReduceTransparency: () => Promise.resolve(nothing),
  setAppearance: unsupported,
  setSidebarGlass: unsupported,
};

export function windowService(desktop: boolean = isDesktopShell()): WindowService {
  return desktop ? desktopService : pageService;
}

/**
 * The sidebar glass follows the workspace preference: the root element's class
 * "sidebar-glass" and, inside the shell, the window's glass material.
 */
export function applySidebarGlass(
  preference: boolean,
  root: HTMLElement = document.documentElement,
  appStore: boolean = isAppStoreDistribution(),
  service: WindowService = windowService(),
): Promise<void> {
  const on = preference && !appStore;
  root.classList.toggle('sidebar-glass', on);
  if (appStore || !isDesktopShell()) return Promise.resolve();
  return service.setSidebarGlass(on).catch(() => undefined);
}
