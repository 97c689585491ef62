// The built-in plugin "timeline" (installed with every workspace, permission
// "storage") and the main window's recorder of its entries: after each change
// of tasks, notes or daily notes it appends one entry per item whose status
// changed, while the plugin is usable. A workspace switch starts afresh.
import { pluginGranted, pluginRecord, registerBuiltInPlugin } from '../plugins/host';
import type { WorkspaceState } from '../workspace/state';
import type { WorkspaceStore } from '../workspace/store';
import { changedEntries, deriveTimelineItems, type TimelineItem } from './timelineModel';

export const TIMELINE_PLUGIN_ID = 'timeline';

export const timelineManifest = {
  id: TIMELINE_PLUGIN_ID,
  version: '1.0.0',
  apiVersion: 2,
  permissions: ['storage'],
  optionalPermissions: [],
  commands: [],
  contributions: [{ id: 'page', surface: 'page', component: 'timeline', commands: [] }],
} as const;

registerBuiltInPlugin({
  manifest: timelineManifest,
  execute: () => {
    throw new Error('plugin_invalid_command');
  },
});

export const timelineUsable = (state: WorkspaceState) => pluginGranted(state, TIMELINE_PLUGIN_ID, 'storage');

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
    const record = pluginRecord(next, TIMELINE_PLUGIN_ID)!;
    const stored: unknown[] = Array.isArray(record.storage.entries) ? (record.storage.entries as unknown[]) : [];
    store.setState({
      plugins: {
        ...next.plugins,
        [TIMELINE_PLUGIN_ID]: { ...record, storage: { ...record.storage, entries: [...stored, ...entries] } },
      },
    });
  });
}
