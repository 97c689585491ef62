// The calendar's in-window clipboard: what a copied item keeps (its clip form)
// and where pasted or duplicated copies land. Copies never carry a remote
// event's identity, a task link or a repeat rule: a paste makes new items.
import { movableKey } from './connections';
import { DAY_MINUTES, daysBetween, addDays } from './dates';
import type { ViewItem } from './items';

export interface Clip {
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  allDay: boolean;
  color: string | null;
  location: string;
  description: string;
  alertMinutes: number | null;
  repeat: 'none';
  kind: 'event';
  category?: string;
  projectId?: string;
  calendarProvider?: string;
  calendarId?: string;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');
const alertOf = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : null);

/** The clip form of a view item; a provider event keeps its calendar only when that calendar is movable. */
export function clipOf(item: ViewItem, movable: ReadonlySet<string>): Clip {
  const base: Clip = {
    title: item.title,
    date: item.date,
    startMin: item.startMin,
    endMin: item.endMin,
    allDay: item.allDay,
    color: null,
    location: '',
    description: '',
    alertMinutes: null,
    repeat: 'none',
    kind: 'event',
  };
  if (item.kind === 'block' && item.block) {
    const block = item.block;
    return {
      ...base,
      color: typeof block.color === 'string' ? block.color : null,
      location: text(block.location),
      description: text(block.description),
      alertMinutes: alertOf(block.alertMinutes),
      category: block.category,
      ...(block.projectId !== undefined ? { projectId: block.projectId } : {}),
      ...(block.calendarProvider && block.calendarId
        ? { calendarProvider: block.calendarProvider, calendarId: block.calendarId }
        : {}),
    };
  }
  const event = item.event;
  const keepsCalendar = !!event && movable.has(movableKey(event.provider, event.calendarId));
  return {
    ...base,
    color: event?.color ?? null,
    location: event?.location ?? '',
    description: event?.description ?? '',
    alertMinutes: alertOf(event?.alertMinutes),
    category: 'focus',
    ...(event && keepsCalendar ? { calendarProvider: event.provider, calendarId: event.calendarId } : {}),
  };
}

/**
 * Where copies land. One copy goes to the date and, unless it is all-day or no
 * minutes are given, to the minutes (kept inside the day). Several keep their
 * times and move by the days between the earliest copied date and the target.
 */
export function placeClips(clips: readonly Clip[], date: string, minutes?: number): Clip[] {
  if (clips.length === 0) return [];
  if (clips.length === 1) {
    const clip = clips[0];
    if (clip.allDay || minutes === undefined) return [{ ...clip, date }];
    const duration = Math.max(1, clip.endMin - clip.startMin);
    const startMin = Math.min(minutes, DAY_MINUTES - Math.min(duration, DAY_MINUTES));
    return [{ ...clip, date, startMin, endMin: Math.min(startMin + duration, DAY_MINUTES) }];
  }
  const earliest = clips.reduce((min, clip) => (clip.date < min ? clip.date : min), clips[0].date);
  const shift = daysBetween(earliest, date);
  return clips.map((clip) => ({ ...clip, date: addDays(clip.date, shift) }));
}

/** Copies of items beside themselves: one at its own date and start, several from the earliest of their dates. */
export function duplicateClips(clips: readonly Clip[]): Clip[] {
  if (clips.length === 1) {
    const [clip] = clips;
    return placeClips(clips, clip.date, clip.allDay ? undefined : clip.startMin);
  }
  if (clips.length === 0) return [];
  const earliest = clips.reduce((min, clip) => (clip.date < min ? clip.date : min), clips[0].date);
  return placeClips(clips, earliest);
}

/** The date a paste without a date of its own goes to. */
export function pasteDate(options: {
  selectedDate: string | null;
  lastClickedDate: string | null;
  today: string;
  visibleDates: readonly string[];
}): string {
  const { selectedDate, lastClickedDate, today, visibleDates } = options;
  if (selectedDate) return selectedDate;
  if (lastClickedDate) return lastClickedDate;
  if (visibleDates.includes(today)) return today;
  return visibleDates[0] ?? today;
}
