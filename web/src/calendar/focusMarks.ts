// The tomato mark on calendar cards: how many focus sessions the pomodoro
// plugin recorded for an item (or the series it belongs to), and for how long.
import { FOCUS_TIMER_ID, type FocusRecord } from '../plugins/builtin/pomodoro';
import { isPluginActive } from '../plugins/host';
import type { WorkspaceState } from '../workspace/state';
import type { ViewItem } from './items';

export interface FocusSummary {
  count: number;
  minutes: number;
}

const NO_RECORDS: FocusRecord[] = [];

/** The pomodoro plugin's focus records; none while it is disabled or absent. */
export function focusRecordsOf(state: WorkspaceState): FocusRecord[] {
  const plugins = state.plugins;
  if (!isPluginActive(plugins, FOCUS_TIMER_ID)) return NO_RECORDS;
  return plugins.focusRecords.filter((r) => r.pluginId === FOCUS_TIMER_ID) as unknown as FocusRecord[];
}

/** The ids a record of this item may target: the item, and for provider events their event and series. */
function targetIds(item: ViewItem): Set<string> {
  const ids = new Set([item.id]);
  const event = item.event;
  if (event) {
    ids.add(event.sourceId);
    if (event.eventId) ids.add(event.eventId);
    if (event.recurringEventId) ids.add(event.recurringEventId);
  }
  return ids;
}

export function focusSummary(records: readonly FocusRecord[], item: ViewItem): FocusSummary | null {
  const ids = targetIds(item);
  let count = 0;
  let ms = 0;
  for (const record of records) {
    if (!record.target || !ids.has(record.target.id)) continue;
    count += 1;
    ms += record.durationMs;
  }
  return count > 0 ? { count, minutes: Math.round(ms / 60_000) } : null;
}
