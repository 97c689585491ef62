// The market's and the plugin settings' questions about a built-in plugin:
// its platform line, the grants it gets by default, whether a search finds
// it, whether its data outlived its installation, its install history.
import type { Locale } from '../../shell/i18n';
import type { LifecycleEntry, PluginInstallation, PluginManifest, PluginPlatform, PluginState } from '../types';
import { desktopSystemName } from '../api';
import { DOT, marketText } from './texts';

const PLATFORM_NAMES: Record<string, string> = { web: 'Web', macos: 'macOS', windows: 'Windows', linux: 'Linux' };
const ALL_DESKTOPS = ['macos', 'windows', 'linux'] as const;

/**
 * "Web · macOS · Windows · Linux", or "macOS only" for a single platform. A
 * plugin for the "macos" desktop alone runs in this desktop program on the
 * system it was built for, which its line names ("Linux only" on Linux).
 */
export function platformLine(manifest: PluginManifest, locale: Locale, system = desktopSystemName()): string {
  const list: string[] = manifest.platforms.includes('web') ? ['web'] : [];
  if (manifest.platforms.includes('desktop')) list.push(...(manifest.desktopPlatforms ?? ALL_DESKTOPS));
  const names = list.map((p) =>
    p === 'macos' && !list.includes('linux') && !list.includes('windows') ? system : (PLATFORM_NAMES[p] ?? p),
  );
  return names.length === 1 ? marketText('platform_only', locale, { platform: names[0] }) : names.join(DOT);
}

/** The platform line, marked when the plugin cannot run here. */
export function platformText(manifest: PluginManifest, compatible: boolean, locale: Locale): string {
  const line = platformLine(manifest, locale);
  return compatible ? line : `${line}${DOT}${marketText('unavailable', locale)}`;
}

export const isDesktop = (platform: PluginPlatform) => platform !== 'web';

/**
 * The grants a plugin gets when the user does not choose: the installation's
 * own; else the required ones, plus reading the calendar and the menu bar
 * (on a desktop) when the plugin asks for them as options.
 */
export function defaultGrants(
  manifest: PluginManifest,
  installation: PluginInstallation | undefined,
  platform: PluginPlatform,
): string[] {
  const grants: string[] = installation
    ? [...installation.grants]
    : [
        ...manifest.permissions,
        ...(manifest.optionalPermissions.includes('calendar.read') ? ['calendar.read'] : []),
        ...(manifest.optionalPermissions.includes('menu-bar') && isDesktop(platform) ? ['menu-bar'] : []),
      ];
  return platform === 'web' ? grants.filter((g) => g !== 'menu-bar') : grants;
}

/** The permissions offered to choose from ("menu-bar" only on a desktop). */
export function offeredPermissions(manifest: PluginManifest, platform: PluginPlatform) {
  const offered = (p: string) => p !== 'menu-bar' || isDesktop(platform);
  return {
    required: manifest.permissions.filter(offered),
    optional: manifest.optionalPermissions.filter(offered),
  };
}

/** The market's search: the trimmed text inside "name id publisher", case aside. */
export function marketSearchMatches(search: string, name: string, manifest: PluginManifest): boolean {
  const needle = search.trim().toLowerCase();
  return `${name} ${manifest.id} ${manifest.publisher}`.toLowerCase().includes(needle);
}

/** The settings' search: every word somewhere in the name, the description or the id. */
export function settingsSearchMatches(search: string, fields: readonly string[]): boolean {
  const haystack = fields.map((f) => f.toLowerCase());
  return search
    .toLowerCase()
    .split(/\s+/)
    .filter(Boolean)
    .every((word) => haystack.some((field) => field.includes(word)));
}

/** Data a plugin left behind when it was uninstalled with "keep". */
export function dataRetained(state: PluginState, pluginId: string): boolean {
  if (state.installations[pluginId]) return false;
  return (
    Object.prototype.hasOwnProperty.call(state.data, pluginId) ||
    state.focusRecords.some((r) => r.pluginId === pluginId) ||
    state.operations.some((o) => o.pluginId === pluginId)
  );
}

export const HISTORY_LIMIT = 20;

/** The plugin's last lifecycle entries, newest first. */
export function installHistory(state: PluginState, pluginId: string): LifecycleEntry[] {
  return state.lifecycle
    .filter((e) => e.pluginId === pluginId)
    .slice(-HISTORY_LIMIT)
    .reverse();
}

const ACTION_KEYS = {
  install: 'action_install',
  enable: 'action_enable',
  disable: 'action_disable',
  permissions: 'action_permissions',
  uninstall: 'action_uninstall',
} as const;

export function historyAction(entry: LifecycleEntry, locale: Locale): string {
  return marketText(ACTION_KEYS[entry.action], locale);
}
