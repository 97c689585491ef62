// The island's tabs as plugins of their own: each tab's "show" preference of
// the island (read and switched through `island_preferences`), listed in the
// settings' "Island plugins" section while the island is available.
import { fixed, messageText, type Locale, type Message } from '../../shell/i18n';
import { type IslandPreferences } from '../../native/island/preferences';
import { useIslandPreferences } from '../../native/island/useIslandPreferences';

/** The tabs in the island's order, by their preference key. */
export const ISLAND_TABS: readonly { key: string; label: Message }[] = [
  { key: 'showMap', label: fixed('Map', '地图') },
  { key: 'showFocus', label: fixed('Focus', '专注') },
  { key: 'showJournal', label: fixed('Journal', '记录') },
  { key: 'showCat', label: fixed('Cat', '小猫') },
  { key: 'showAgents', label: fixed('AI', 'AI') },
  { key: 'showCoffee', label: fixed('Coffee', '咖啡') },
  { key: 'showMenuBar', label: fixed('Menu bar', '菜单栏') },
  { key: 'showCalendar', label: fixed('Calendar', '日程') },
  { key: 'showGit', label: fixed('Git', 'Git') },
];

export interface IslandTab {
  key: string;
  name: string;
  enabled: boolean;
}

export function islandTabsOf(preferences: IslandPreferences | null, locale: Locale): IslandTab[] {
  if (preferences?.available !== true) return [];
  return ISLAND_TABS.map(({ key, label }) => ({
    key,
    name: messageText(label, locale),
    enabled: preferences[key] !== false,
  }));
}

/** The island's tabs (none while the island is unavailable) and the switch of one. */
export function useIslandTabs(locale: Locale): { tabs: IslandTab[]; setShown: (key: string, on: boolean) => void } {
  const { client, queue, preferences, setPreferences } = useIslandPreferences();
  const setShown = (key: string, on: boolean) =>
    void queue(() => client.setPreferences({ [key]: on })).then(setPreferences, () => undefined);
  return { tabs: islandTabsOf(preferences, locale), setShown };
}
