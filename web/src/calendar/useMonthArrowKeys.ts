// The month view's arrow keys: they move the selection between the day lists.
// The window's key handler leaves the arrows to this one outside the time grid.
import { useEffect } from 'react';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { calendarControllerOf } from './controller';
import type { DayItems, ViewItem } from './items';
import { isTextField } from './keyTargets';
import { monthArrowTarget, type ArrowKey } from './monthKeys';
import { revealCard } from './useCalendarKeys';

const ARROWS: readonly string[] = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown'];

export function useMonthArrowKeys(
  days: Map<string, DayItems>,
  itemsOf: (day: DayItems | undefined) => ViewItem[],
  selectedId: string | null,
  onSelect: (id: string) => void,
) {
  const workspace = useOptionalWorkspace();
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (!ARROWS.includes(event.key) || event.defaultPrevented || event.isComposing) return;
      if (event.metaKey || event.ctrlKey || event.altKey || event.shiftKey || isTextField(event.target)) return;
      if (!selectedId) return;
      if (workspace) {
        const state = calendarControllerOf(workspace.store).view.get();
        if (state.editing || state.editingBlockId || state.scopeRequest || state.accounts) return;
      }
      let from: { date: string; index: number } | null = null;
      for (const [date, day] of days) {
        const index = itemsOf(day).findIndex((item) => item.id === selectedId);
        if (index >= 0) from = { date, index };
      }
      if (!from) return;
      event.preventDefault();
      const target = monthArrowTarget(event.key as ArrowKey, from, (date) => itemsOf(days.get(date)).length);
      if (!target) return;
      const id = itemsOf(days.get(target.date))[target.index].id;
      onSelect(id);
      // The chip takes the focus, so the window's keys (Enter, Delete, the clipboard) act on it next.
      revealCard(id);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [days, itemsOf, selectedId, onSelect, workspace]);
}
