// What a focus plugin may link a timer to: confirmed blocks and calendar
// events of the calendars the user shows, and open tasks; and the keys by
// which focus records find their event again.
import type { WorkspaceState } from '../workspace/state';
import type { CalendarTarget } from './types';
import { isPlainObject } from './values';

/** A calendar event as the workspace may hold it (`externalEvents`). */
export interface ExternalEvent {
  id: string;
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  allDay?: boolean;
  provider: string;
  calendarId?: string;
  eventId?: string;
  remoteEventId?: string;
  originalStartTime?: string;
  startInstant?: string;
  endInstant?: string;
  color?: string;
  link?: string;
  location?: string;
  account?: string;
  remoteAccount?: string;
  taskId?: string;
  zarpTaskId?: string;
}

/** The cached calendar events the workspace holds (`externalEvents`), when it holds any. */
export function externalEventsOf(state: WorkspaceState): ExternalEvent[] {
  const events = (state as unknown as { externalEvents?: unknown }).externalEvents;
  if (!Array.isArray(events)) return [];
  return events.filter(
    (e): e is ExternalEvent => isPlainObject(e) && typeof e.id === 'string' && typeof e.date === 'string',
  );
}

type Keyed = {
  calendarProvider?: unknown;
  provider?: unknown;
  calendarId?: unknown;
  remoteEventId?: unknown;
  eventId?: unknown;
  originalStartTime?: unknown;
};

const text = (v: unknown) => (typeof v === 'string' && v !== '' ? v : undefined);

/** provider:calendar:event:original start of an event or a block bound to one; undefined when a part is missing. */
export function pluginEventKey(item: Keyed): string | undefined {
  const provider = text(item.calendarProvider) ?? text(item.provider);
  const calendarId = text(item.calendarId);
  const eventId = text(item.remoteEventId) ?? text(item.eventId);
  if (!provider || !calendarId || !eventId) return undefined;
  return [provider, calendarId, eventId, text(item.originalStartTime) ?? ''].join(':');
}

/** Each item's id followed by its event key when it has one. */
export function eventTargetIds(items: readonly (Keyed & { id: string })[]): string[] {
  return items.flatMap((item) => {
    const key = pluginEventKey(item);
    return key ? [item.id, key] : [item.id];
  });
}

/** Accounts compare trimmed and, unless the text holds " @ ", without case. */
function accountKey(value: string): string {
  const trimmed = value.trim();
  return trimmed.includes(' @ ') ? trimmed : trimmed.toLowerCase();
}

function shownBy(state: WorkspaceState, provider: unknown, calendarId: unknown, account: unknown): boolean {
  const connection = typeof provider === 'string' ? state.connections[provider] : undefined;
  if (!isPlainObject(connection) || connection.enabled !== true) return false;
  const selected = Array.isArray(connection.selectedIds) ? connection.selectedIds : [];
  if (typeof calendarId !== 'string' || !selected.includes(calendarId)) return false;
  if (typeof account !== 'string' || account.trim() === '') return true;
  return accountKey(account) === accountKey(typeof connection.account === 'string' ? connection.account : '');
}

export interface TargetSources {
  /** Calendar events shown by the calendar; the workspace's own `externalEvents` when absent. */
  events?: readonly ExternalEvent[];
  sampleBlockIds?: ReadonlySet<string>;
  /** Today as YYYY-MM-DD, the date of tasks without a due date. */
  today: string;
}

/** Every linkable target, sorted by date. The caller checks that the plugin may read the calendar. */
export function calendarTargetsOf(state: WorkspaceState, sources: TargetSources): CalendarTarget[] {
  const targets: CalendarTarget[] = [];
  for (const block of state.blocks) {
    if (block.status !== 'confirmed' || sources.sampleBlockIds?.has(block.id)) continue;
    if (block.calendarProvider && !shownBy(state, block.calendarProvider, block.calendarId, block.remoteAccount))
      continue;
    const target: CalendarTarget = {
      id: block.id,
      identity: pluginEventKey(block) ?? block.id,
      title: block.title,
      date: block.date,
      provider: block.calendarProvider || 'local',
    };
    if (typeof block.taskId === 'string') target.taskId = block.taskId;
    targets.push(target);
  }
  for (const event of sources.events ?? externalEventsOf(state)) {
    if (!shownBy(state, event.provider, event.calendarId, event.remoteAccount ?? event.account)) continue;
    const target: CalendarTarget = {
      id: event.id,
      identity: pluginEventKey(event) ?? event.id,
      title: event.title,
      date: event.date,
      provider: event.provider,
    };
    const taskId = event.zarpTaskId ?? event.taskId;
    if (typeof taskId === 'string') target.taskId = taskId;
    targets.push(target);
  }
  for (const task of state.tasks) {
    if (task.status === 'done') continue;
    targets.push({
      id: `task:${task.id}`,
      identity: `task:${task.id}`,
      taskId: task.id,
      title: task.title,
      date: typeof task.due === 'string' && task.due !== '' ? task.due : sources.today,
      provider: 'local',
    });
  }
  return targets.sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : 0));
}
