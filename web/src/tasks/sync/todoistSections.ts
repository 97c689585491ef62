// Todoist inbox sections: which inbox items a run keeps in sync, and how choosing an inbox, one of
// its sections or its unsectioned tasks changes the chosen lists.
import type { RemoteItem, RemoteList, RemoteSection, TaskSyncSettings } from './types';

/** An inbox list: flagged by Todoist, or (flag unknown) titled "inbox" or "收件箱" in any case. */
export function isInboxList(list: Pick<RemoteList, 'title' | 'isInbox'>): boolean {
  if (list.isInbox !== undefined) return list.isInbox;
  const title = list.title.toLowerCase();
  return title === 'inbox' || title === '收件箱';
}

/** The sections of one inbox that can be chosen (not deleted), in Todoist's order. */
export function sectionsOf(settings: Pick<TaskSyncSettings, 'sections'>, listId: string): RemoteSection[] {
  return (settings.sections ?? []).filter((section) => section.listId === listId && section.deleted !== true);
}

/** Whether the unsectioned tasks of the inboxes sync (on unless switched off). */
export function unsectionedChosen(settings: Pick<TaskSyncSettings, 'syncInboxUnsectioned'>): boolean {
  return settings.syncInboxUnsectioned !== false;
}

/**
 * The section an item belongs to: its own, else that of its nearest ancestor that has one; null for
 * none. `undefined` when an ancestor is not known (the item's place cannot be told yet).
 */
export function itemSection(item: RemoteItem, itemsById: ReadonlyMap<string, RemoteItem>): string | null | undefined {
  const seen = new Set<string>();
  let current: RemoteItem | undefined = item;
  while (current) {
    if (typeof current.sectionId === 'string') return current.sectionId;
    if (typeof current.parentId !== 'string') return null;
    if (seen.has(current.id)) return undefined;
    seen.add(current.id);
    current = itemsById.get(current.parentId);
  }
  return undefined;
}

/**
 * Whether a run keeps an item of a chosen list in sync: outside the inboxes always; in an inbox only
 * when its section is chosen, or it has none and the unsectioned tasks are chosen.
 */
export function sectionAllows(
  settings: Pick<TaskSyncSettings, 'lists' | 'selectedSectionIds' | 'syncInboxUnsectioned'>,
  item: RemoteItem,
  itemsById: ReadonlyMap<string, RemoteItem>,
): boolean {
  const list = settings.lists.find((each) => each.id === item.listId);
  if (!list || !isInboxList(list)) return true;
  const section = itemSection(item, itemsById);
  if (section === undefined) return false;
  if (section === null) return unsectionedChosen(settings);
  return settings.selectedSectionIds.includes(section);
}

export type ChoiceState = 'all' | 'some' | 'none';

type Choosable = Pick<TaskSyncSettings, 'lists' | 'sections' | 'selectedIds' | 'selectedSectionIds'> &
  Pick<TaskSyncSettings, 'syncInboxUnsectioned'>;
export type SectionChoice = Pick<TaskSyncSettings, 'selectedIds' | 'selectedSectionIds' | 'syncInboxUnsectioned'>;

/** How much of an inbox is chosen: its sections and its unsectioned tasks. */
export function inboxState(settings: Choosable, inboxId: string): ChoiceState {
  if (!settings.selectedIds.includes(inboxId)) return 'none';
  const sections = sectionsOf(settings, inboxId);
  const chosen = sections.filter((section) => settings.selectedSectionIds.includes(section.id)).length;
  const parts = sections.length + 1;
  const on = chosen + (unsectionedChosen(settings) ? 1 : 0);
  return on === parts ? 'all' : on === 0 ? 'none' : 'some';
}

function withList(ids: readonly string[], id: string, on: boolean): string[] {
  const rest = ids.filter((each) => each !== id);
  return on ? [...rest, id] : rest;
}

/** The inbox with all its sections and unsectioned tasks, or none of them. */
export function chooseInbox(settings: Choosable, inboxId: string, on: boolean): SectionChoice {
  const own = new Set(sectionsOf(settings, inboxId).map((section) => section.id));
  const others = settings.selectedSectionIds.filter((id) => !own.has(id));
  return {
    selectedIds: withList(settings.selectedIds, inboxId, on),
    selectedSectionIds: on ? [...others, ...own] : others,
    syncInboxUnsectioned: on,
  };
}

/** The inbox stays chosen while any of its sections or its unsectioned tasks are. */
function settle(settings: Choosable, inboxId: string, choice: SectionChoice): SectionChoice {
  const anySection = sectionsOf(settings, inboxId).some((section) => choice.selectedSectionIds.includes(section.id));
  const on = anySection || choice.syncInboxUnsectioned !== false;
  return { ...choice, selectedIds: withList(choice.selectedIds, inboxId, on) };
}

export function chooseSection(settings: Choosable, inboxId: string, sectionId: string, on: boolean): SectionChoice {
  const inboxChosen = settings.selectedIds.includes(inboxId);
  return settle(settings, inboxId, {
    selectedIds: settings.selectedIds,
    selectedSectionIds: withList(settings.selectedSectionIds, sectionId, on),
    // Choosing a section of an unchosen inbox takes only that section.
    syncInboxUnsectioned: inboxChosen ? unsectionedChosen(settings) : false,
  });
}

export function chooseUnsectioned(settings: Choosable, inboxId: string, on: boolean): SectionChoice {
  const inboxChosen = settings.selectedIds.includes(inboxId);
  const own = new Set(sectionsOf(settings, inboxId).map((section) => section.id));
  return settle(settings, inboxId, {
    selectedIds: settings.selectedIds,
    selectedSectionIds: inboxChosen
      ? settings.selectedSectionIds
      : settings.selectedSectionIds.filter((id) => !own.has(id)),
    syncInboxUnsectioned: on,
  });
}

/** The lists that are not inboxes, chosen or cleared together. */
export function otherLists(settings: Pick<TaskSyncSettings, 'lists'>): RemoteList[] {
  return settings.lists.filter((list) => !isInboxList(list));
}

export function otherListsState(settings: Choosable): ChoiceState {
  const writable = otherLists(settings).filter((list) => list.writable);
  const chosen = writable.filter((list) => settings.selectedIds.includes(list.id)).length;
  return writable.length > 0 && chosen === writable.length ? 'all' : chosen === 0 ? 'none' : 'some';
}

export function chooseOtherLists(settings: Choosable, on: boolean): string[] {
  const others = new Set(otherLists(settings).map((list) => list.id));
  const kept = settings.selectedIds.filter((id) => !others.has(id));
  return on
    ? [
        ...kept,
        ...otherLists(settings)
          .filter((list) => list.writable)
          .map((list) => list.id),
      ]
    : kept;
}
