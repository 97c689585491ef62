// The tomato mark on calendar cards: how many focus sessions the pomodoro
// plugin recorded for an item (or the series it belongs to), and for how long.
import { FOCUS_TIMER_ID, type FocusRecord } from '../plugins/builtin/pomodoro';
import { focusSummary as pluginFocusSummary } from '../plugins/api';
import { eventTargetIds } from '../plugins/calendarTargets';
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

/**
 * The ids a record of this item may target: the item and its event key, and
 * for provider events their event and series.
 */
function targetIds(item: ViewItem): string[] {
  const ids = eventTargetIds([{ ...(item.block ?? item.event ?? {}), id: item.id }]);
  const event = item.event;
  if (event) {
    ids.push(event.sourceId);
    if (event.eventId) ids.push(event.eventId);
    if (event.recurringEventId) ids.push(event.recurringEventId);
  }
  return ids;
}

/** The completed focus sessions recorded for the item, or null when there are none. */
export function focusSummary(records: readonly FocusRecord[], item: ViewItem): FocusSummary | null {
  const { count, minutes } = pluginFocusSummary(records, targetIds(item));
  return count > 0 ? { count, minutes } : null;
}
