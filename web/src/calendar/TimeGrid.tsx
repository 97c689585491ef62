// The day and week views: one column per day over a 24-hour grid, an all-day
// row, overlapping items side by side, the current time, and dragging items to
// another time or day.
import {
  memo,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import { BlockSyncMark } from './blocks/BlockSyncMark';
import { DAY_MINUTES, clock, clockRange, dayOfMonth, isWeekend, minutesOf, todayIn, weekday } from './dates';
import type { DayItems, ViewItem } from './items';
import { MINUTE_STEP, cardBox, layoutOverlaps, moveTarget, snappedMinute, type CardBox } from './layout';
import { useCalendarMenu } from './CardContextMenu';
import { DayHeaderFacts, FocusMark, useDayFactsTriggers } from './DayHeaderFacts';
import { calendarText, weekdayName } from './texts';
import { ZoneRuler, ZoneRulerHead, rulerWidth, useZoneRuler } from './ZoneRuler';

export interface MoveResult {
  date: string;
  startMin: number;
  endMin: number;
}

interface TimeGridProps {
  dates: string[];
  days: Map<string, DayItems>;
  hourPx: number;
  zone: string;
  /** The single selected item: a click on it opens it. */
  selectedId: string | null;
  /** Every selected item, drawn as selected. */
  selection: ReadonlySet<string>;
  onSelect: (id: string | null) => void;
  onOpen: (item: ViewItem) => void;
  onCreate: (date: string, minutes: number, allDay?: boolean) => void;
  onMove: (item: ViewItem, target: MoveResult) => void;
  /** A card that has just appeared ignores clicks (see cardAppearance.ts). */
  justAppeared?: (id: string) => boolean;
}

const DRAG_THRESHOLD_PX = 4;

interface Drag {
  item: ViewItem;
  edge: 'start' | 'end' | null;
  startX: number;
  startY: number;
  grabPx: number;
  active: boolean;
  columns: { date: string; left: number; right: number; top: number }[];
  // Set when the page scrolled or resized since the columns were measured.
  columnsStale: boolean;
  target: MoveResult | null;
}

const label = (item: ViewItem) => item.title || calendarText('untitled');

// Cards re-render only when their own item, box, selection or visibility change:
// the handlers they get are stable for the grid's life.
const Card = memo(function Card({
  item,
  box,
  hidden,
  selected,
  onPointerDown,
  onClick,
}: {
  item: ViewItem;
  box: CardBox;
  hidden: boolean;
  selected: boolean;
  onPointerDown: (event: ReactPointerEvent, item: ViewItem) => void;
  onClick: (item: ViewItem) => void;
}) {
  const range = clockRange(item.startMin, item.endMin);
  const compact = box.height < 40;
  return (
    <div
      className={`calendar-card${selected ? ' selected' : ''}${compact ? ' compact' : ''}`}
      style={{
        top: box.top,
        height: box.height,
        left: `${box.leftPercent}%`,
        width: `calc(${box.widthPercent}% - 1px)`,
        zIndex: box.zIndex,
        visibility: hidden ? 'hidden' : undefined,
        ['--card-color' as string]: item.color,
      }}
      data-testid="calendar-card"
      data-item-id={item.id}
      data-kind={item.kind}
      data-provider={item.event?.provider ?? 'local'}
      data-event-id={item.event?.eventId ?? ''}
      data-date={item.date}
      data-start={item.startMin}
      data-end={item.endMin}
      data-movable={item.movable}
      data-remote-sync={(item.block?.remoteSync as string | undefined) ?? ''}
      role="button"
      tabIndex={-1}
      aria-label={`${label(item)} ${range}`}
      onPointerDown={(event) => onPointerDown(event, item)}
      onClick={(event) => {
        event.stopPropagation();
        onClick(item);
      }}
      onDoubleClick={(event) => event.stopPropagation()}
    >
      <span className="calendar-card-title">
        {label(item)}
        <FocusMark item={item} />
        {compact && (
          <span className="calendar-card-time"> {item.kind === 'external' ? clock(item.startMin) : range}</span>
        )}
      </span>
      {!compact && <span className="calendar-card-time">{range}</span>}
      <BlockSyncMark item={item} />
    </div>
  );
});

const DayColumn = memo(function DayColumn({
  date,
  items,
  hourPx,
  selection,
  hiddenId,
  onPointerDown,
  onClick,
  onCreate,
}: {
  date: string;
  items: ViewItem[];
  hourPx: number;
  selection: ReadonlySet<string>;
  hiddenId: string | null;
  onPointerDown: (event: ReactPointerEvent, item: ViewItem) => void;
  onClick: (item: ViewItem) => void;
  onCreate: (date: string, minutes: number) => void;
}) {
  const boxes = useMemo(() => {
    const placements = layoutOverlaps(items);
    return new Map(
      items.map((item) => [item.id, cardBox(item, placements.get(item.id) ?? { column: 0, columns: 1 }, hourPx)]),
    );
  }, [items, hourPx]);
  return (
    <div
      className={`calendar-day-column${isWeekend(date) ? ' weekend' : ''}`}
      data-testid="calendar-day-column"
      data-date={date}
      onDoubleClick={(event) => {
        const top = event.currentTarget.getBoundingClientRect().top;
        onCreate(date, snappedMinute(event.clientY - top, hourPx));
      }}
    >
      {items.map((item) => (
        <Card
          key={item.id}
          item={item}
          box={boxes.get(item.id)!}
          hidden={item.id === hiddenId}
          selected={selection.has(item.id)}
          onPointerDown={onPointerDown}
          onClick={onClick}
        />
      ))}
    </div>
  );
});

export function useNowMinutes(zone: string): { today: string; minutes: number } {
  const read = () => ({ today: todayIn(zone), minutes: minutesOf(Date.now(), zone) });
  const [now, setNow] = useState(read);
  useEffect(() => {
    const refresh = () => setNow(read());
    const timer = window.setInterval(refresh, 30_000);
    window.addEventListener('focus', refresh);
    document.addEventListener('visibilitychange', refresh);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener('focus', refresh);
      document.removeEventListener('visibilitychange', refresh);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- read depends on zone only
  }, [zone]);
  return now;
}

export function TimeGrid({
  dates,
  days,
  hourPx,
  zone,
  selectedId,
  selection,
  onSelect,
  onOpen,
  onCreate,
  onMove,
  justAppeared = () => false,
}: TimeGridProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const columnsRef = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const swallowClick = useRef(false);
  const [preview, setPreview] = useState<{ id: string; target: MoveResult; item: ViewItem } | null>(null);
  const now = useNowMinutes(zone);
  const todayShown = dates.includes(now.today);
  const zoneRuler = useZoneRuler(dates, zone);
  const menu = useCalendarMenu({ days, hourPx, onOpen, onCreate, onSelect });
  useDayFactsTriggers();
  const px = (minutes: number) => (minutes / 60) * hourPx;

  // Scroll once per shown range: to now when today is shown, else to 09:00.
  const scrollKey = `${dates[0]}|${dates[dates.length - 1]}|${now.today}`;
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return;
    el.scrollTop = Math.max(0, todayShown ? px(now.minutes) - 180 : px(540) - 8);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per range
  }, [scrollKey]);

  // Header and all-day row keep a right inset equal to the grid's scroll bar, so the columns line up.
  const [scrollbar, setScrollbar] = useState(0);
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return undefined;
    const measure = () => setScrollbar(el.offsetWidth - el.clientWidth);
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, []);

  const timedOf = useMemo(() => {
    const map = new Map<string, ViewItem[]>();
    for (const date of dates) map.set(date, days.get(date)?.timed ?? []);
    return map;
  }, [dates, days]);

  function measureColumns(): Drag['columns'] {
    const nodes = columnsRef.current?.querySelectorAll<HTMLElement>('[data-testid="calendar-day-column"]') ?? [];
    return [...nodes].map((node) => {
      const rect = node.getBoundingClientRect();
      return { date: node.dataset.date ?? '', left: rect.left, right: rect.right, top: rect.top };
    });
  }

  function targetAt(current: Drag, x: number, y: number): MoveResult {
    if (current.columnsStale) {
      current.columns = measureColumns();
      current.columnsStale = false;
    }
    const { item, edge } = current;
    const column =
      current.columns.find((c) => x >= c.left && x < c.right) ??
      (x < current.columns[0].left ? current.columns[0] : current.columns[current.columns.length - 1]);
    if (edge) {
      const minutes = Math.round((((y - column.top) / hourPx) * 60) / MINUTE_STEP) * MINUTE_STEP;
      if (edge === 'end')
        return {
          date: item.date,
          startMin: item.startMin,
          endMin: Math.max(item.startMin + MINUTE_STEP, Math.min(DAY_MINUTES, minutes)),
        };
      return {
        date: item.date,
        startMin: Math.max(0, Math.min(item.endMin - MINUTE_STEP, minutes)),
        endMin: item.endMin,
      };
    }
    const start = snappedMinute(y - column.top - current.grabPx, hourPx, DAY_MINUTES);
    return { date: column.date, ...moveTarget(item, start) };
  }

  const startDrag = (event: ReactPointerEvent, item: ViewItem) => {
    if (event.button !== 0 || !item.movable || item.allDay) return;
    const rect = (event.currentTarget as HTMLElement).getBoundingClientRect();
    const strip = Math.min(8, rect.height * 0.2);
    const edge = event.clientY - rect.top < strip ? 'start' : rect.bottom - event.clientY < strip ? 'end' : null;
    drag.current = {
      item,
      edge,
      startX: event.clientX,
      startY: event.clientY,
      grabPx: event.clientY - rect.top,
      active: false,
      columns: measureColumns(),
      columnsStale: false,
      target: null,
    };
  };

  useEffect(() => {
    const onMoveEvent = (event: PointerEvent) => {
      const current = drag.current;
      if (!current) return;
      if (!current.active) {
        if (Math.hypot(event.clientX - current.startX, event.clientY - current.startY) < DRAG_THRESHOLD_PX) return;
        current.active = true;
        document.body.classList.add('calendar-dragging');
      }
      const target = targetAt(current, event.clientX, event.clientY);
      const previous = current.target;
      if (
        !previous ||
        previous.date !== target.date ||
        previous.startMin !== target.startMin ||
        previous.endMin !== target.endMin
      ) {
        current.target = target;
        setPreview({ id: current.item.id, target, item: current.item });
      }
    };
    const finish = (commit: boolean, event?: PointerEvent) => {
      const current = drag.current;
      drag.current = null;
      if (!current) return;
      document.body.classList.remove('calendar-dragging');
      setPreview(null);
      if (!current.active) return;
      // The click that ends a drag is swallowed; one that never comes must not swallow the next.
      swallowClick.current = true;
      window.setTimeout(() => (swallowClick.current = false), 0);
      const target = current.target ?? (event ? targetAt(current, event.clientX, event.clientY) : null);
      const { item } = current;
      if (
        commit &&
        target &&
        (target.date !== item.date || target.startMin !== item.startMin || target.endMin !== item.endMin)
      ) {
        onMove(item, target);
      }
    };
    const onUp = (event: PointerEvent) => finish(true, event);
    const onCancel = () => finish(false);
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && drag.current) {
        event.preventDefault();
        finish(false);
      }
    };
    // Scroll handlers read no layout: reading rectangles here would force a
    // layout in every scrolled frame. The columns are measured again when the
    // pointer next asks for a target.
    const onScrollOrResize = () => {
      if (drag.current) drag.current.columnsStale = true;
    };
    window.addEventListener('pointermove', onMoveEvent);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('resize', onScrollOrResize);
    document.addEventListener('scroll', onScrollOrResize, true);
    return () => {
      window.removeEventListener('pointermove', onMoveEvent);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('resize', onScrollOrResize);
      document.removeEventListener('scroll', onScrollOrResize, true);
    };
  });

  const clickCard = (item: ViewItem) => {
    if (swallowClick.current) {
      swallowClick.current = false;
      return;
    }
    if (justAppeared(item.id)) return;
    if (selectedId === item.id) onOpen(item);
    else onSelect(item.id);
  };

  const handlers = useRef({ startDrag, clickCard, create: onCreate });
  handlers.current = { startDrag, clickCard, create: onCreate };
  const onPointerDown = useCallback(
    (event: ReactPointerEvent, item: ViewItem) => handlers.current.startDrag(event, item),
    [],
  );
  const onCardClick = useCallback((item: ViewItem) => handlers.current.clickCard(item), []);
  const onColumnCreate = useCallback((date: string, minutes: number) => handlers.current.create(date, minutes), []);

  const gridHeight = px(DAY_MINUTES);
  return (
    <div
      className="calendar-time-grid"
      data-testid="calendar-time-grid"
      style={{
        ['--scrollbar' as string]: `${scrollbar}px`,
        ['--ruler' as string]: `${rulerWidth(zoneRuler.columns.length)}px`,
      }}
      onClick={() => onSelect(null)}
      onContextMenu={menu.onContextMenu}
    >
      <div className="calendar-grid-header">
        <ZoneRulerHead model={zoneRuler} zone={zone} />
        {dates.map((date) => (
          <div key={date} className={`calendar-day-head${isWeekend(date) ? ' weekend' : ''}`} data-date={date}>
            <span className="calendar-weekday">{weekdayName(weekday(date))}</span>
            <span className={`calendar-day-number${date === now.today ? ' today' : ''}`}>{dayOfMonth(date)}</span>
            <DayHeaderFacts date={date} items={days.get(date)?.timed ?? []} />
          </div>
        ))}
      </div>
      <div className="calendar-all-day-row" data-testid="calendar-all-day-row">
        <div className="calendar-ruler-head">{calendarText('all_day')}</div>
        {dates.map((date) => (
          <div
            key={date}
            className="calendar-all-day-cell"
            data-date={date}
            onDoubleClick={() => onCreate(date, 0, true)}
          >
            {(days.get(date)?.allDay ?? []).map((item) => (
              <div
                key={item.id}
                className={`calendar-chip${selection.has(item.id) ? ' selected' : ''}`}
                style={{ ['--card-color' as string]: item.color }}
                data-testid="calendar-card"
                data-item-id={item.id}
                data-kind={item.kind}
                data-provider={item.event?.provider ?? 'local'}
                data-event-id={item.event?.eventId ?? ''}
                data-all-day="true"
                data-date={item.date}
                tabIndex={-1}
                onClick={(event) => {
                  event.stopPropagation();
                  onCardClick(item);
                }}
              >
                {label(item)}
                <FocusMark item={item} />
                <BlockSyncMark item={item} />
              </div>
            ))}
          </div>
        ))}
      </div>
      <div className="calendar-grid-scroller" ref={scroller} data-testid="calendar-grid-scroller">
        <div className="calendar-grid-body" style={{ height: gridHeight }}>
          <ZoneRuler
            columns={zoneRuler.columns}
            hourPx={hourPx}
            nowMinutes={todayShown && now.minutes >= 0 && now.minutes <= DAY_MINUTES ? now.minutes : null}
          />
          <div className="calendar-columns" ref={columnsRef} style={{ ['--hour-px' as string]: `${hourPx}px` }}>
            {dates.map((date) => (
              <DayColumn
                key={date}
                date={date}
                items={timedOf.get(date) ?? []}
                hourPx={hourPx}
                selection={selection}
                hiddenId={preview && preview.item.date === date ? preview.id : null}
                onPointerDown={onPointerDown}
                onClick={onCardClick}
                onCreate={onColumnCreate}
              />
            ))}
            {preview && (
              <div
                className="calendar-card ghost"
                data-testid="calendar-drag-ghost"
                style={{
                  ['--card-color' as string]: preview.item.color,
                  top: px(preview.target.startMin) + 1,
                  height: Math.max(px(MINUTE_STEP) - 1, px(preview.target.endMin) - px(preview.target.startMin) - 1),
                  left: `${(dates.indexOf(preview.target.date) / dates.length) * 100}%`,
                  width: `calc(${100 / dates.length}% - 1px)`,
                }}
              >
                <span className="calendar-card-title">{label(preview.item)}</span>
                <span className="calendar-card-time">{clockRange(preview.target.startMin, preview.target.endMin)}</span>
              </div>
            )}
            {todayShown && now.minutes >= 0 && now.minutes <= DAY_MINUTES && (
              <div className="calendar-now-line" data-testid="calendar-now-line" style={{ top: px(now.minutes) }} />
            )}
          </div>
        </div>
      </div>
      {menu.element}
    </div>
  );
}
