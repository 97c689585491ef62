// The plugin entries of the main window's navigation: the pages the active
// built-in plugins contribute, then the installed plugins the core runs,
// which are shown through their cards on the plugin market page.
import { pluginContributions } from '../plugins/api';
import type { LocalNavigationItem } from '../plugins/localService';
import type { PluginState } from '../plugins/types';

export type PluginNavEntry =
  { kind: 'page'; component: string; to: string } | { kind: 'local'; id: string; label: string; active: boolean };

/** Page entries in the registry's order (only for pages the window has), then one per local plugin. */
export function pluginNavEntries(
  plugins: PluginState | undefined,
  navigation: readonly LocalNavigationItem[],
  hasPage: (component: string) => boolean,
): PluginNavEntry[] {
  const pages = plugins
    ? pluginContributions(plugins, 'page')
        .map((c) => c.contribution.component)
        .filter(hasPage)
    : [];
  return [
    ...pages.map((component): PluginNavEntry => ({ kind: 'page', component, to: `/plugin/${component}` })),
    ...navigation.map((item): PluginNavEntry => ({
      kind: 'local',
      id: item.id,
      label: item.label,
      active: item.active,
    })),
  ];
}
