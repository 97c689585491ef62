// The clipboard's actions on the workspace: copy and cut view items, paste
// and duplicate them as new blocks. A paste is one change of the block list.
import { newRecordId } from '../workspace/ids';
import type { Block } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';
import { clipOf, duplicateClips, placeClips, type Clip } from './clipboard';
import type { ViewItem } from './items';
import type { ViewStore } from './viewStore';

/** A new block made from a placed copy; it keeps the copy's calendar, which its save writes to. */
export function blockOfClip(clip: Clip): Block {
  const block: Block = {
    id: newRecordId('block'),
    title: clip.title,
    date: clip.date,
    startMin: clip.startMin,
    endMin: clip.endMin,
    category: clip.category ?? 'focus',
    status: 'confirmed',
  };
  if (clip.allDay) block.allDay = true;
  if (clip.color) block.color = clip.color;
  if (clip.location) block.location = clip.location;
  if (clip.description) block.description = clip.description;
  if (clip.alertMinutes !== null) block.alertMinutes = clip.alertMinutes;
  if (clip.projectId !== undefined) block.projectId = clip.projectId;
  if (clip.calendarProvider && clip.calendarId) {
    block.calendarProvider = clip.calendarProvider;
    block.calendarId = clip.calendarId;
  }
  return block;
}

export function createClipboardActions(options: {
  store: WorkspaceStore;
  view: ViewStore;
  movable: () => ReadonlySet<string>;
  /** The views' delete of one item. */
  removeItem: (item: ViewItem) => Promise<void>;
}) {
  const { store, view, movable, removeItem } = options;

  /** Adds blocks for the placed copies in one change; gives the first one's id. */
  function add(placed: Clip[]): string | null {
    if (placed.length === 0) return null;
    const blocks = placed.map(blockOfClip);
    store.setState((s) => ({ blocks: [...s.blocks, ...blocks] }));
    return blocks[0].id;
  }

  function select(id: string | null) {
    if (id) view.set({ selectedId: id, selectedIds: [] });
  }

  return {
    copy(items: readonly ViewItem[]) {
      if (items.length === 0) return;
      const calendars = movable();
      view.set({ clipboard: items.map((item) => clipOf(item, calendars)) });
    },
    cut(items: readonly ViewItem[]) {
      if (items.length === 0) return;
      this.copy(items);
      for (const item of items) void removeItem(item);
      view.set({ selectedId: null, selectedIds: [] });
    },
    /** Pastes the clipboard on a date (at the minutes, for one timed copy); selects and gives the first new block. */
    paste(date: string, minutes?: number): string | null {
      const id = add(placeClips(view.get().clipboard, date, minutes));
      select(id);
      return id;
    },
    duplicate(items: readonly ViewItem[]): string | null {
      const calendars = movable();
      const id = add(duplicateClips(items.map((item) => clipOf(item, calendars))));
      select(id);
      return id;
    },
  };
}

export type ClipboardActions = ReturnType<typeof createClipboardActions>;
