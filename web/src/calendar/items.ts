// The items the views draw: local blocks and provider events in one form, and
// per-day lists of them.
import type { Block } from '../workspace/records';
import { inAllDayLane } from './layout';
import { movableKey } from './connections';
import type { ExternalEvent } from './types';

export const CATEGORY_COLORS: Record<string, string> = {
  focus: '#3a6fd8',
  meeting: '#7a5bc7',
  life: '#3c9a5f',
  admin: '#d9772b',
};

export interface ViewItem {
  id: string;
  kind: 'block' | 'external';
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  allDay: boolean;
  color: string;
  movable: boolean;
  block?: Block;
  event?: ExternalEvent;
}

export function blockItem(block: Block): ViewItem {
  const own = typeof block.color === 'string' ? block.color : undefined;
  return {
    id: block.id,
    kind: 'block',
    title: block.title,
    date: block.date,
    startMin: block.startMin,
    endMin: block.endMin,
    allDay: block.allDay === true,
    color: own ?? CATEGORY_COLORS[block.category] ?? CATEGORY_COLORS.focus,
    movable: true,
    block,
  };
}

export function eventItem(event: ExternalEvent, movable: ReadonlySet<string>): ViewItem {
  return {
    id: event.id,
    kind: 'external',
    title: event.title,
    date: event.date,
    startMin: event.startMin,
    endMin: event.endMin,
    allDay: inAllDayLane(event),
    color: event.color,
    movable: Boolean(event.eventId) && !event.allDay && movable.has(movableKey(event.provider, event.calendarId)),
    event,
  };
}

export interface DayItems {
  allDay: ViewItem[];
  timed: ViewItem[];
}

/** Items grouped by date: all-day items (blocks first), then timed items by start and end. */
export function itemsByDay(
  blocks: readonly Block[],
  events: readonly ExternalEvent[],
  dates: readonly string[],
  movable: ReadonlySet<string>,
): Map<string, DayItems> {
  const days = new Map<string, DayItems>(dates.map((date) => [date, { allDay: [], timed: [] }]));
  for (const block of blocks) {
    const day = days.get(block.date);
    if (!day) continue;
    const item = blockItem(block);
    (item.allDay ? day.allDay : day.timed).push(item);
  }
  for (const event of events) {
    const day = days.get(event.date);
    if (!day) continue;
    const item = eventItem(event, movable);
    (item.allDay ? day.allDay : day.timed).push(item);
  }
  for (const day of days.values()) day.timed.sort((a, b) => a.startMin - b.startMin || a.endMin - b.endMin);
  return days;
}
