// The calendar views' in-window clipboard: items copied in their clip form,
// and where pasted or duplicated copies land.
import { addBlock } from '../workspace/blocks';
import type { WorkspaceStore } from '../workspace/store';
import { DAY_MINUTES, addDays, daysBetween } from './dates';
import type { ViewItem } from './items';
import { movableKey } from './connections';

export interface ClipItem {
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  allDay: boolean;
  color: string;
  location?: string;
  description?: string;
  alertMinutes?: number;
  repeat: 'none';
  kind: 'event';
  category: string;
  projectId?: string;
  calendarProvider?: string;
  calendarId?: string;
}

export function clipOf(item: ViewItem, movable: ReadonlySet<string>): ClipItem {
  const clip: ClipItem = {
    title: item.title,
    date: item.date,
    startMin: item.startMin,
    endMin: item.endMin,
    allDay: item.allDay,
    color: item.color,
    repeat: 'none',
    kind: 'event',
    category: 'focus',
  };
  const extra = (item.block ?? item.event ?? {}) as Record<string, unknown>;
  for (const key of ['location', 'description'] as const) if (typeof extra[key] === 'string') clip[key] = extra[key];
  if (typeof extra.alertMinutes === 'number') clip.alertMinutes = extra.alertMinutes;
  if (item.block) {
    clip.category = item.block.category;
    if (item.block.projectId) clip.projectId = item.block.projectId;
    if (item.block.calendarProvider && item.block.calendarId) {
      clip.calendarProvider = item.block.calendarProvider;
      clip.calendarId = item.block.calendarId;
    }
  } else if (item.event && movable.has(movableKey(item.event.provider, item.event.calendarId))) {
    clip.calendarProvider = item.event.provider;
    clip.calendarId = item.event.calendarId;
  }
  return clip;
}

export interface Placement {
  clip: ClipItem;
  date: string;
  startMin: number;
  endMin: number;
}

/** Where pasted items land: one item at the minute (times kept when all-day or no minute); several shifted by days. */
export function pastePlacements(clips: readonly ClipItem[], date: string, minutes?: number): Placement[] {
  if (clips.length === 0) return [];
  if (clips.length === 1) {
    const [clip] = clips;
    if (clip.allDay || minutes === undefined) return [{ clip, date, startMin: clip.startMin, endMin: clip.endMin }];
    const duration = Math.max(1, clip.endMin - clip.startMin);
    const startMin = Math.min(minutes, DAY_MINUTES - Math.min(duration, DAY_MINUTES));
    return [{ clip, date, startMin, endMin: Math.min(startMin + duration, DAY_MINUTES) }];
  }
  const earliest = clips.reduce((min, clip) => (clip.date < min ? clip.date : min), clips[0].date);
  const shift = daysBetween(earliest, date);
  return clips.map((clip) => ({ clip, date: addDays(clip.date, shift), startMin: clip.startMin, endMin: clip.endMin }));
}

/** Duplicates: one item at its own date and start, several onto the earliest of their dates. */
export function duplicatePlacements(clips: readonly ClipItem[]): Placement[] {
  if (clips.length === 1) {
    const [clip] = clips;
    return pastePlacements(clips, clip.date, clip.allDay ? undefined : clip.startMin);
  }
  const earliest = clips.reduce((min, clip) => (clip.date < min ? clip.date : min), clips[0]?.date ?? '');
  return pastePlacements(clips, earliest);
}

/** The clipboard of one window's calendar. */
export function createClipboard() {
  let items: ClipItem[] = [];
  return {
    get: (): readonly ClipItem[] => items,
    set(next: ClipItem[]) {
      items = next;
    },
    isEmpty: () => items.length === 0,
  };
}

export type Clipboard = ReturnType<typeof createClipboard>;

/** Pasted copies become local blocks (bound to the clip's calendar when it had one); returns the first block's id. */
export function pasteAsBlocks(store: WorkspaceStore, placements: readonly Placement[]): string | null {
  let first: string | null = null;
  for (const { clip, date, startMin, endMin } of placements) {
    const block = addBlock(store, {
      title: clip.title,
      date,
      startMin,
      endMin,
      category: clip.category,
      projectId: clip.projectId,
    });
    const extra: Record<string, unknown> = { color: clip.color };
    if (clip.allDay) Object.assign(extra, { allDay: true, startMin: 0, endMin: DAY_MINUTES });
    for (const key of ['location', 'description', 'alertMinutes', 'calendarProvider', 'calendarId'] as const)
      if (clip[key] !== undefined) extra[key] = clip[key];
    store.setState((state) => ({ blocks: state.blocks.map((b) => (b.id === block.id ? { ...b, ...extra } : b)) }));
    first ??= block.id;
  }
  return first;
}
