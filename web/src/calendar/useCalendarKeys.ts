// The calendar's window-wide keys: delete, page, the clipboard, adding the
// selected card to the AI chat, opening the selected item, and moving the
// selection with Tab and the arrows.
import { useEffect, type RefObject } from 'react';
import { addToChat } from '../chat/chatRequests';
import { scheduleReference } from '../chat/references';
import { cardElement } from './cardElements';
import { pasteDate } from './clipboard';
import type { CalendarController } from './controller';
import { monthCells, todayIn } from './dates';
import type { DayItems, ViewItem } from './items';
import { isTextField } from './keyTargets';
import { arrowTarget, effectiveSelection, tabTarget } from './selection';

const EDITOR_TITLE = '[data-testid="calendar-editor-title"]';
const TITLE_RETRY_FRAMES = 10;

/** Focuses the editor's title once it exists, looking again on each of the next frames. */
export function focusEditorTitle(frames = TITLE_RETRY_FRAMES) {
  const title = document.querySelector<HTMLElement>(EDITOR_TITLE);
  if (title) title.focus();
  else if (frames > 0) requestAnimationFrame(() => focusEditorTitle(frames - 1));
}

/** Brings the selected card into view and gives it the focus, so the view's keys follow it. */
export function revealCard(id: string) {
  requestAnimationFrame(() => {
    const card = cardElement(id);
    card?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    card?.focus({ preventScroll: true });
  });
}

export function useCalendarKeys(options: {
  root: RefObject<HTMLElement>;
  controller: CalendarController;
  dates: readonly string[];
  days: ReadonlyMap<string, DayItems>;
  timeGrid: boolean;
  openItem: (item: ViewItem, focusTitle: boolean) => void;
  removeItem: (item: ViewItem) => void;
}) {
  const { root, controller, dates, days, timeGrid, openItem, removeItem } = options;
  const viewStore = controller.view;

  useEffect(() => {
    const all = () => [...days.values()].flatMap((day) => [...day.allDay, ...day.timed]);
    const itemOf = (id: string | null) => (id ? all().find((item) => item.id === id) : undefined);
    const select = (id: string | null) => {
      viewStore.set({ selectedId: id, selectedIds: [] });
      if (id) revealCard(id);
    };

    const onKey = (event: KeyboardEvent) => {
      if (event.defaultPrevented || event.isComposing) return;
      const state = viewStore.get();
      if (state.scopeRequest || state.accounts) return;
      const command = event.metaKey || event.ctrlKey;
      const active = document.activeElement;
      const nowhere = !active || active === document.body;
      const inView = !!active && !!root.current?.contains(active);
      const inEditor = !!active?.closest('.calendar-editor');
      const editorOpen = !!state.editing || !!state.editingBlockId;
      const selection = effectiveSelection(state.selectedId, state.selectedIds);
      const selectedItems = selection.map(itemOf).filter((item): item is ViewItem => !!item);
      if (isTextField(event.target)) return;

      if ((event.key === 'Delete' || event.key === 'Backspace') && !event.altKey && !event.shiftKey && !event.repeat) {
        if (!(inView || inEditor || nowhere)) return;
        const open = state.editing ? itemOf(state.editing.id) : itemOf(state.editingBlockId);
        const targets = selectedItems.length ? selectedItems : open ? [open] : [];
        if (targets.length === 0) return;
        event.preventDefault();
        for (const item of targets) removeItem(item);
        viewStore.set({ selectedId: null, selectedIds: [] });
        return;
      }

      if (command && !event.altKey && !event.shiftKey && (event.key === 'ArrowLeft' || event.key === 'ArrowRight')) {
        if (active?.closest('[role="dialog"], [role="menu"]')) return;
        event.preventDefault();
        controller.navigation.page(event.key === 'ArrowLeft' ? -1 : 1);
        return;
      }

      if (editorOpen || !(inView || (nowhere && selection.length > 0))) return;

      if (command && !event.altKey && !event.shiftKey) {
        const key = event.key.toLowerCase();
        if (key === 'l') {
          // One selected card, editor closed: it goes into the AI chat's next message.
          const single = state.selectedIds.length <= 1 ? itemOf(state.selectedId) : undefined;
          if (!single) return;
          event.preventDefault();
          addToChat([scheduleReference(single)]);
        } else if (key === 'c' || key === 'x') {
          // Selected text on the page is copied as text.
          if (selectedItems.length === 0 || (window.getSelection()?.toString() ?? '') !== '') return;
          event.preventDefault();
          if (key === 'c') controller.clipboard.copy(selectedItems);
          else controller.clipboard.cut(selectedItems);
        } else if (key === 'd') {
          if (selectedItems.length === 0) return;
          event.preventDefault();
          const id = controller.clipboard.duplicate(selectedItems);
          if (id) revealCard(id);
        } else if (key === 'v') {
          event.preventDefault();
          const date = pasteDate({
            selectedDate: selectedItems[0]?.date ?? null,
            lastClickedDate: state.lastClickedDate,
            today: todayIn(state.zone),
            // The month view keeps months around the focused one drawn; a paste without a target goes
            // into the focused month.
            visibleDates: timeGrid ? dates : (monthCells(state.anchor).filter(Boolean) as string[]),
          });
          const id = controller.clipboard.paste(date);
          if (id) revealCard(id);
        }
        return;
      }
      if (command || event.altKey) return;

      const current = state.selectedId;
      switch (event.key) {
        case 'Enter':
        case ' ': {
          const item = itemOf(current);
          if (!item) return;
          event.preventDefault();
          openItem(item, event.key === 'Enter');
          if (event.key === 'Enter') focusEditorTitle();
          return;
        }
        case 'Tab':
          event.preventDefault();
          select(tabTarget(dates, days, itemOf(current) ? current : null, event.shiftKey));
          return;
        case 'ArrowUp':
        case 'ArrowDown':
        case 'ArrowLeft':
        case 'ArrowRight': {
          // The month view moves through its chips with its own arrow keys.
          if (!timeGrid || event.shiftKey) return;
          const next = arrowTarget(dates, days, itemOf(current) ? current : null, event.key, todayIn(state.zone));
          if (next === null) return;
          event.preventDefault();
          select(next);
          return;
        }
        case 'Escape':
          viewStore.set({ selectedId: null, selectedIds: [] });
          return;
        default:
      }
    };
    // A Space release would press a focused button of the view.
    const onKeyUp = (event: KeyboardEvent) => {
      if (event.key === ' ' && root.current?.contains(document.activeElement) && !isTextField(event.target))
        event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKeyUp);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('keyup', onKeyUp);
    };
  });
}
