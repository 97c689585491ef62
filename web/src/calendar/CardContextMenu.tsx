// The context menu of the day, week and month views: found by delegation from
// the pointer's target (a card, a day column, an all-day cell or a month cell),
// it runs its actions through the workspace's calendar.
import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { formOnCalendar } from './blocks/blockActions';
import { parseOccurrenceId } from './blocks/localRepeats';
import type { TimeBlock } from './blocks/timeBlock';
import { connectionsOf, movableCalendars } from './connections';
import { cardMenu, emptyMenu, type CalendarChoice, type MenuAction, type MenuEntry } from './contextMenu';
import { calendarControllerOf } from './controller';
import type { DayItems, ViewItem } from './items';
import { snappedMinute } from './layout';
import { revealCard } from './useCalendarKeys';
import { addToChat } from '../chat/chatRequests';
import { scheduleReference } from '../chat/references';
import './menus.css';

type Target =
  { kind: 'card'; item: ViewItem } | { kind: 'empty'; date: string; minutes: number | null; allDay: boolean };

interface OpenMenu {
  x: number;
  y: number;
  target: Target;
  entries: MenuEntry[];
}

/** What a right click points at in a calendar view; null outside the days. */
export function menuTargetAt(
  element: Element,
  clientY: number,
  days: Map<string, DayItems>,
  hourPx: number | null,
): Target | null {
  const card = element.closest<HTMLElement>('[data-testid="calendar-card"]');
  if (card) {
    const id = card.dataset.itemId;
    const date = card.dataset.date;
    const lists = date ? [days.get(date)] : [...days.values()];
    for (const day of lists) {
      const item = day && [...day.allDay, ...day.timed].find((candidate) => candidate.id === id);
      if (item) return { kind: 'card', item };
    }
    return null;
  }
  const column = element.closest<HTMLElement>('[data-testid="calendar-day-column"]');
  if (column?.dataset.date && hourPx) {
    const top = column.getBoundingClientRect().top;
    return { kind: 'empty', date: column.dataset.date, minutes: snappedMinute(clientY - top, hourPx), allDay: false };
  }
  const cell = element.closest<HTMLElement>('.calendar-all-day-cell, [data-testid="calendar-month-cell"]');
  if (cell?.dataset.date)
    return { kind: 'empty', date: cell.dataset.date, minutes: null, allDay: cell.matches('.calendar-all-day-cell') };
  return null;
}

interface MenuOptions {
  days: Map<string, DayItems>;
  /** The grid's hour height; null in the month view. */
  hourPx: number | null;
  onOpen: (item: ViewItem) => void;
  onCreate: (date: string, minutes: number, allDay?: boolean) => void;
  onSelect: (id: string | null) => void;
}

export function useCalendarMenu({ days, hourPx, onOpen, onCreate, onSelect }: MenuOptions) {
  const workspace = useOptionalWorkspace();
  const [menu, setMenu] = useState<OpenMenu | null>(null);

  const onContextMenu = (event: ReactMouseEvent) => {
    if (!workspace) return;
    const target = menuTargetAt(event.target as Element, event.clientY, days, hourPx);
    if (!target) return;
    event.preventDefault();
    const connections = connectionsOf(workspace.store.getState().connections);
    const context = {
      connections,
      movable: movableCalendars(connections),
      clipboardEmpty: calendarControllerOf(workspace.store).view.get().clipboard.length === 0,
      chatAvailable: true,
      eventCalendarMoves: true,
    };
    const entries = target.kind === 'card' ? cardMenu(target.item, context) : emptyMenu(context);
    if (target.kind === 'card') onSelect(target.item.id);
    setMenu({ x: event.clientX, y: event.clientY, target, entries });
  };

  const run = (action: MenuAction) => {
    const current = menu;
    setMenu(null);
    if (!current || !workspace) return;
    const { store } = workspace;
    const controller = calendarControllerOf(store);
    const { clipboard } = controller;
    const { target } = current;
    // Paste and duplicate select the new copy; it takes the focus so the keys act on it next.
    const reveal = (id: string | null) => id && revealCard(id);
    if (target.kind === 'empty') {
      if (action === 'new') onCreate(target.date, target.minutes ?? 540, target.allDay);
      if (action === 'paste') reveal(clipboard.paste(target.date, target.minutes ?? undefined));
      return;
    }
    const { item } = target;
    if (action === 'info') onOpen(item);
    else if (action === 'delete') {
      void controller.removeItem(item);
    } else if (action === 'copy') clipboard.copy([item]);
    else if (action === 'cut') clipboard.cut([item]);
    else if (action === 'paste') reveal(clipboard.paste(item.date, item.allDay ? undefined : item.startMin));
    else if (action === 'duplicate') reveal(clipboard.duplicate([item]));
    else if (action === 'chat') addToChat([scheduleReference(item)]);
  };

  // A block goes to another calendar through the block save, which writes it there (or back to local only);
  // a provider event through its move, which adopts it as such a block.
  const choose = (choice: CalendarChoice) => {
    const current = menu;
    setMenu(null);
    if (!current || !workspace || current.target.kind !== 'card' || choice.current || choice.disabled) return;
    const { item } = current.target;
    const controller = calendarControllerOf(workspace.store);
    if (item.kind === 'external') {
      // A provider event moves by becoming a bound block written to the chosen calendar.
      if (item.event && choice.provider && choice.calendarId)
        void controller.moveEventToCalendar(
          item.event,
          { provider: choice.provider, calendarId: choice.calendarId },
          {},
        );
      return;
    }
    const id = parseOccurrenceId(item.id)?.seriesId ?? item.id;
    const block = workspace.store.getState().blocks.find((candidate) => candidate.id === id) as TimeBlock | undefined;
    if (!block) return;
    const calendar =
      choice.provider && choice.calendarId ? { provider: choice.provider, calendarId: choice.calendarId } : null;
    void controller.blocks.save(id, formOnCalendar(block, calendar));
  };

  const element = menu && (
    <CardContextMenu menu={menu} onAction={run} onChoose={choose} onClose={() => setMenu(null)} />
  );
  return { onContextMenu, element };
}

function CardContextMenu({
  menu,
  onAction,
  onChoose,
  onClose,
}: {
  menu: OpenMenu;
  onAction: (action: MenuAction) => void;
  onChoose: (choice: CalendarChoice) => void;
  onClose: () => void;
}) {
  const root = useRef<HTMLDivElement>(null);
  const [submenu, setSubmenu] = useState(false);
  useEffect(() => {
    const outside = (event: Event) => {
      if (root.current && !root.current.contains(event.target as Node)) onClose();
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.stopPropagation();
        onClose();
      }
    };
    document.addEventListener('pointerdown', outside, true);
    document.addEventListener('scroll', onClose, true);
    window.addEventListener('keydown', escape, true);
    return () => {
      document.removeEventListener('pointerdown', outside, true);
      document.removeEventListener('scroll', onClose, true);
      window.removeEventListener('keydown', escape, true);
    };
  }, [onClose]);
  // The menu opens at the pointer and is moved back inside the window where it would leave it.
  const [place, setPlace] = useState({ left: menu.x, top: menu.y });
  useLayoutEffect(() => {
    const box = root.current?.getBoundingClientRect();
    if (!box) return;
    const margin = 4;
    setPlace({
      left: Math.max(margin, Math.min(menu.x, window.innerWidth - box.width - margin)),
      top: Math.max(margin, Math.min(menu.y, window.innerHeight - box.height - margin)),
    });
  }, [menu.x, menu.y]);
  return (
    <div
      ref={root}
      className="calendar-context-menu"
      role="menu"
      data-testid="calendar-context-menu"
      style={place}
      onClick={(event) => event.stopPropagation()}
      onContextMenu={(event) => event.preventDefault()}
    >
      {menu.entries.map((entry) =>
        entry.kind === 'action' ? (
          <button
            key={entry.action}
            type="button"
            role="menuitem"
            data-action={entry.action}
            disabled={entry.disabled}
            onClick={() => onAction(entry.action)}
          >
            {entry.label}
          </button>
        ) : (
          <div
            key="calendar"
            className="calendar-context-submenu-host"
            onPointerEnter={() => setSubmenu(true)}
            onPointerLeave={() => setSubmenu(false)}
          >
            <button
              type="button"
              role="menuitem"
              aria-haspopup="menu"
              aria-expanded={submenu}
              data-action="calendar"
              onClick={() => setSubmenu((open) => !open)}
            >
              {entry.label} ›
            </button>
            {submenu && (
              <div className="calendar-context-menu submenu" role="menu">
                {entry.choices.map((choice) => (
                  <button
                    key={`${choice.provider}:${choice.calendarId}`}
                    type="button"
                    role="menuitemradio"
                    aria-checked={choice.current}
                    disabled={choice.disabled}
                    onClick={() => onChoose(choice)}
                  >
                    <span className="calendar-context-check">{choice.current ? '✓' : ''}</span>
                    <span className="calendar-context-swatch" style={{ background: choice.color }} />
                    {choice.label}
                  </button>
                ))}
              </div>
            )}
          </div>
        ),
      )}
    </div>
  );
}
