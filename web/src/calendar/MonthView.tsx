// The month view: the focused month's week rows filling the view, each day with
// its items as one-line chips, an overflow line when they do not fit, and
// moving an item to another day by dragging its chip.
import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { clock, dayOfMonth, isWeekend, minutesOf, monthOf, todayIn } from './dates';
import type { DayItems, ViewItem } from './items';
import { useCalendarMenu } from './CardContextMenu';
import { AiMarker, DailyNoteButton, FocusMark, ScheduledHours, useDayFactsTriggers } from './DayHeaderFacts';
import { chipSlots } from './layout';
import { MonthScroller } from './MonthScroller';
import type { MoveResult } from './TimeGrid';
import { calendarText, weekdayName } from './texts';
import { BlockSyncMark } from './blocks/BlockSyncMark';
import { useMonthArrowKeys } from './useMonthArrowKeys';

interface MonthViewProps {
  anchor: string;
  jump: number;
  onFocusMonth: (date: string, settled: boolean) => void;
  days: Map<string, DayItems>;
  zone: string;
  /** The item the arrow keys start from. */
  selectedId: string | null;
  selection: ReadonlySet<string>;
  onSelect: (id: string | null) => void;
  onOpen: (item: ViewItem) => void;
  onOpenDay: (date: string) => void;
  onCreate: (date: string, minutes: number) => void;
  onMove: (item: ViewItem, target: MoveResult) => void;
  /** A card that has just appeared ignores clicks (see cardAppearance.ts). */
  justAppeared?: (id: string) => boolean;
}

const sortedItems = (day: DayItems | undefined) => (day ? [...day.allDay, ...day.timed] : []);

const MonthCell = memo(function MonthCell({
  date,
  month,
  today,
  items,
  slots,
  selection,
  dropTarget,
  onChipDown,
  onChipClick,
  onOpen,
  onOpenDay,
  onCreate,
}: {
  date: string;
  month: string;
  today: string;
  items: ViewItem[];
  slots: { all: number; withMore: number };
  selection: ReadonlySet<string>;
  dropTarget: boolean;
  onChipDown: (event: React.PointerEvent, item: ViewItem) => void;
  onChipClick: (item: ViewItem) => void;
  onOpen: (item: ViewItem) => void;
  onOpenDay: (date: string) => void;
  onCreate: (date: string) => void;
}) {
  const fits = items.length <= slots.all;
  const shown = fits ? items : items.slice(0, slots.withMore);
  const outside = monthOf(date) !== month;
  return (
    <div
      className={`calendar-month-cell${outside ? ' outside' : ''}${isWeekend(date) ? ' weekend' : ''}${dropTarget ? ' drop' : ''}`}
      data-testid="calendar-month-cell"
      data-date={date}
      onDoubleClick={() => onCreate(date)}
    >
      <div className="calendar-month-cell-top">
        <DailyNoteButton date={date} />
        <ScheduledHours items={items} />
        <AiMarker date={date} />
        <button
          type="button"
          className={`calendar-day-number${date === today ? ' today' : ''}`}
          aria-label={calendarText('open_day', { date })}
          onDoubleClick={(event) => {
            event.stopPropagation();
            onOpenDay(date);
          }}
        >
          {dayOfMonth(date)}
        </button>
      </div>
      {shown.map((item) => (
        <div
          key={item.id}
          className={`calendar-chip${selection.has(item.id) ? ' selected' : ''}`}
          style={{ ['--card-color' as string]: item.color }}
          data-testid="calendar-card"
          data-item-id={item.id}
          data-kind={item.kind}
          data-provider={item.event?.provider ?? 'local'}
          data-event-id={item.event?.eventId ?? ''}
          data-date={item.date}
          tabIndex={-1}
          onPointerDown={(event) => onChipDown(event, item)}
          onClick={(event) => {
            event.stopPropagation();
            onChipClick(item);
          }}
          onDoubleClick={(event) => {
            event.stopPropagation();
            onOpen(item);
          }}
        >
          <span className="calendar-chip-title">{item.title || calendarText('untitled')}</span>
          <FocusMark item={item} />
          {!item.allDay && <span className="calendar-chip-time">{clock(item.startMin)}</span>}
          <BlockSyncMark item={item} />
        </div>
      ))}
      {!fits && (
        <button
          type="button"
          className="calendar-more"
          onClick={(event) => {
            event.stopPropagation();
            onOpenDay(date);
          }}
        >
          {calendarText('more', { count: items.length - shown.length })}
        </button>
      )}
    </div>
  );
});

export function MonthView({
  anchor,
  jump,
  onFocusMonth,
  days,
  zone,
  selectedId,
  selection,
  onSelect,
  onOpen,
  onOpenDay,
  onCreate,
  onMove,
  justAppeared = () => false,
}: MonthViewProps) {
  const today = todayIn(zone);
  const drag = useRef<{ item: ViewItem; x: number; y: number; active: boolean; date: string | null } | null>(null);
  const swallowClick = useRef(false);
  const [dropDate, setDropDate] = useState<string | null>(null);

  useEffect(() => {
    const move = (event: PointerEvent) => {
      const current = drag.current;
      if (!current) return;
      if (!current.active && Math.hypot(event.clientX - current.x, event.clientY - current.y) < 4) return;
      current.active = true;
      const cell = document
        .elementFromPoint(event.clientX, event.clientY)
        ?.closest<HTMLElement>('[data-testid="calendar-month-cell"]');
      current.date = cell?.dataset.date ?? null;
      setDropDate(current.date);
    };
    const up = () => {
      const current = drag.current;
      drag.current = null;
      setDropDate(null);
      if (!current?.active) return;
      swallowClick.current = true;
      window.setTimeout(() => (swallowClick.current = false), 0);
      if (current.date && current.date !== current.item.date) {
        onMove(current.item, { date: current.date, startMin: current.item.startMin, endMin: current.item.endMin });
      }
    };
    const key = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && drag.current) {
        drag.current = null;
        setDropDate(null);
      }
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('keydown', key, true);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('keydown', key, true);
    };
  });

  const menu = useCalendarMenu({ days, hourPx: null, onOpen, onCreate, onSelect });
  const selectItem = useCallback((id: string) => onSelect(id), [onSelect]);
  useMonthArrowKeys(days, sortedItems, selectedId, selectItem);
  useDayFactsTriggers();
  const onChipDown = (event: React.PointerEvent, item: ViewItem) => {
    if (event.button !== 0 || !item.movable || (item.kind === 'external' && item.allDay)) return;
    drag.current = { item, x: event.clientX, y: event.clientY, active: false, date: null };
  };
  const onChipClick = (item: ViewItem) => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    if (!justAppeared(item.id)) onSelect(item.id);
  };
  const createOn = (date: string) => {
    const minutes = date === today ? 60 * Math.min(Math.floor(minutesOf(Date.now(), zone) / 60) + 1, 23) : 540;
    onCreate(date, minutes);
  };

  return (
    <div
      className="calendar-month"
      data-testid="calendar-month"
      onClick={() => onSelect(null)}
      onContextMenu={menu.onContextMenu}
    >
      <div className="calendar-month-head">
        {[1, 2, 3, 4, 5, 6, 0].map((day) => (
          <span key={day}>{weekdayName(day)}</span>
        ))}
      </div>
      <MonthScroller
        anchor={anchor}
        jump={jump}
        onFocusMonth={onFocusMonth}
        onRecentre={() => onSelect(null)}
        renderCell={(date, month, rowHeight) => (
          <MonthCell
            key={date}
            date={date}
            month={month}
            today={today}
            items={sortedItems(days.get(date))}
            slots={chipSlots(rowHeight)}
            selection={selection}
            dropTarget={dropDate === date}
            onChipDown={onChipDown}
            onChipClick={onChipClick}
            onOpen={onOpen}
            onOpenDay={onOpenDay}
            onCreate={createOn}
          />
        )}
      />
      {menu.element}
    </div>
  );
}
