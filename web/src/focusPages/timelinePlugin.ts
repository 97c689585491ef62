// The built-in plugin "timeline" (installed with every workspace, permission
// "storage") and the main window's recorder of its entries: after each change
// of tasks, notes or daily notes it appends one entry per item whose status
// changed, while the plugin is usable. A workspace switch starts afresh.
import { TIMELINE_PLUGIN_ID } from '../plugins/builtin/timeline';
import { isPluginActive, pluginData } from '../plugins/host';
import type { WorkspaceState } from '../workspace/state';
import type { WorkspaceStore } from '../workspace/store';
import { changedEntries, deriveTimelineItems, type TimelineItem } from './timelineModel';

export { TIMELINE_PLUGIN_ID };

export const timelineUsable = (state: WorkspaceState) => isPluginActive(state.plugins, TIMELINE_PLUGIN_ID, 'storage');

const WATCHED = ['tasks', 'notes', 'dailyNotes', 'dailyNodes', 'pageMeta'] as const;

export function followTimeline(store: WorkspaceStore, now: () => number = Date.now): () => void {
  let items: Map<string, TimelineItem> = deriveTimelineItems(store.getState());
  let owner = store.getState().owner;
  return store.subscribe((next, previous) => {
    if (next.owner !== owner) {
      owner = next.owner;
      items = deriveTimelineItems(next);
      return;
    }
    if (WATCHED.every((key) => next[key as keyof WorkspaceState] === previous[key as keyof WorkspaceState])) return;
    const derived = deriveTimelineItems(next);
    const entries = timelineUsable(next) ? changedEntries(items, derived, now(), () => crypto.randomUUID()) : [];
    items = derived;
    if (entries.length === 0) return;
    const data = pluginData(next.plugins, TIMELINE_PLUGIN_ID);
    const stored: unknown[] = Array.isArray(data.entries) ? (data.entries as unknown[]) : [];
    store.setState({
      plugins: {
        ...next.plugins,
        data: { ...next.plugins.data, [TIMELINE_PLUGIN_ID]: { ...data, entries: [...stored, ...entries] } },
      },
    });
  });
}
