// The blocks layout of the day view: the day as 24 rows of four quarter-hour
// cells, items as pieces over the cells, sleep hours dimmed, the passed part
// of the day filled; dragging over cells or double-clicking one creates a block.
import { useEffect, useMemo, useRef, useState, useSyncExternalStore } from 'react';
import { calendarViewContributions, createPluginApi } from '../plugins/api';
import { pluginData } from '../plugins/host';
import type { Workspace } from '../workspace/workspace';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import {
  CELL_COUNT,
  CELL_MINUTES,
  CELLS_PER_ROW,
  SLEEP_HOUR_LABELS,
  blockPieces,
  cellFill,
  isAsleep,
  readSleep,
  sleepText,
  spanMinutes,
  type SleepRange,
} from './blocksLayout';
import { useCalendarMenu } from './CardContextMenu';
import { calendarControllerOf } from './controller';
import { dayOfMonth, hoursText, weekday, type CalendarView } from './dates';
import { FocusMark } from './DayHeaderFacts';
import type { DayItems, ViewItem } from './items';
import { calendarText, weekdayName } from './texts';
import { useNowMinutes } from './TimeGrid';
import './blocksDay.css';

export const DAY_LAYOUT_KEY = 'zarp-calendar-day-layout';
const NO_ITEMS: ViewItem[] = [];

function storedBlocksChoice(): boolean {
  try {
    return (JSON.parse(localStorage.getItem(DAY_LAYOUT_KEY) ?? 'null') as { blocks?: unknown } | null)?.blocks === true;
  } catch {
    return false;
  }
}

/**
 * Whether the blocks layout is offered (an active plugin contributes the time blocks view) and chosen, and its
 * sleep range kept by that plugin.
 */
export function useBlocksLayout(workspace: Workspace, view: CalendarView) {
  const { store } = workspace;
  const plugins = useSyncExternalStore(store.subscribe, () => store.getState().plugins);
  const contribution = useMemo(() => calendarViewContributions(plugins)[0], [plugins]);
  const [chosen, setChosen] = useState(storedBlocksChoice);
  const choose = (blocks: boolean) => {
    setChosen(blocks);
    localStorage.setItem(DAY_LAYOUT_KEY, JSON.stringify({ blocks }));
  };
  const sleep = readSleep(contribution ? pluginData(plugins, contribution.pluginId).sleep : null);
  const setSleep = (next: SleepRange) => {
    if (!contribution) return;
    createPluginApi({ store, epoch: workspace.scope.epoch }).runPluginContribution(
      'calendar-view',
      { pluginId: contribution.pluginId, contributionId: contribution.contributionId, command: 'sleep' },
      { start: next.start, end: next.end },
    );
  };
  return { offered: !!contribution, active: !!contribution && chosen && view === 'day', choose, sleep, setSleep };
}

interface BlocksDayProps {
  date: string;
  day: DayItems | undefined;
  zone: string;
  selectedId: string | null;
  sleep: SleepRange;
  onSleep: (sleep: SleepRange) => void;
  onSelect: (id: string | null) => void;
  onOpen: (item: ViewItem) => void;
  onCreate: (date: string, minutes: number, allDay?: boolean) => void;
  /** A card that has just appeared ignores clicks (see cardAppearance.ts). */
  justAppeared?: (id: string) => boolean;
}

export function BlocksDay({
  date,
  day,
  zone,
  selectedId,
  sleep,
  onSleep,
  onSelect,
  onOpen,
  onCreate,
  justAppeared = () => false,
}: BlocksDayProps) {
  const workspace = useOptionalWorkspace();
  const now = useNowMinutes(zone);
  const [span, setSpan] = useState<{ from: number; to: number } | null>(null);
  const spanRef = useRef(span);
  spanRef.current = span;
  const [sleepOpen, setSleepOpen] = useState(false);
  const days = useMemo(() => new Map([[date, day ?? { allDay: [], timed: [] }]]), [date, day]);
  const menu = useCalendarMenu({ days, hourPx: null, onOpen, onCreate, onSelect });
  const timed = day?.timed ?? NO_ITEMS;
  const pieces = useMemo(() => blockPieces(timed), [timed]);
  const scheduled = timed.reduce(
    (sum, item) =>
      item.kind === 'block' && item.block?.status !== 'confirmed' ? sum : sum + item.endMin - item.startMin,
    0,
  );

  useEffect(() => {
    const finish = () => {
      const current = spanRef.current;
      setSpan(null);
      if (!current || current.from === current.to) return;
      const { startMin, endMin } = spanMinutes(current.from, current.to);
      const store = workspace?.store;
      if (!store) return;
      const blocks = calendarControllerOf(store).blocks;
      const id = blocks.create(date, startMin, false, endMin);
      onSelect(id);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && spanRef.current) {
        event.preventDefault();
        setSpan(null);
      }
    };
    window.addEventListener('pointerup', finish);
    window.addEventListener('keydown', escape, true);
    return () => {
      window.removeEventListener('pointerup', finish);
      window.removeEventListener('keydown', escape, true);
    };
  }, [date, onSelect, workspace]);

  const inSpan = (cell: number) =>
    !!span && cell >= Math.min(span.from, span.to) && cell <= Math.max(span.from, span.to);
  const today = date === now.today;
  const currentHour = Math.floor(now.minutes / 60);

  return (
    <div
      className="calendar-blocks"
      data-testid="calendar-blocks"
      data-date={date}
      onClick={() => onSelect(null)}
      onContextMenu={menu.onContextMenu}
    >
      <div className="calendar-blocks-head">
        <span className="calendar-weekday">{weekdayName(weekday(date))}</span>
        <span className={`calendar-day-number${today ? ' today' : ''}`}>{dayOfMonth(date)}</span>
        {scheduled > 0 && <span className="day-hours">{hoursText(scheduled)}</span>}
        {(day?.allDay ?? []).map((item) => (
          <span
            key={item.id}
            className={`calendar-chip${item.id === selectedId ? ' selected' : ''}`}
            style={{ ['--card-color' as string]: item.color }}
            data-testid="calendar-card"
            data-item-id={item.id}
            data-date={date}
            onClick={(event) => {
              event.stopPropagation();
              onSelect(item.id);
            }}
          >
            {item.title || calendarText('untitled')}
          </span>
        ))}
        <span className="calendar-blocks-sleep-host">
          <button
            type="button"
            className="calendar-blocks-sleep"
            data-testid="blocks-sleep-button"
            onClick={(event) => {
              event.stopPropagation();
              setSleepOpen((open) => !open);
            }}
          >
            {sleepText(sleep)}
          </button>
          {sleepOpen && (
            <div className="calendar-blocks-sleep-popover" role="dialog" onClick={(event) => event.stopPropagation()}>
              <h4>{calendarText('sleep_title')}</h4>
              {(['start', 'end'] as const).map((key) => (
                <label key={key}>
                  {calendarText(key === 'start' ? 'sleep_bedtime' : 'sleep_wake')}
                  <select
                    value={sleep[key]}
                    onChange={(event) => onSleep({ ...sleep, [key]: Number(event.target.value) })}
                  >
                    {SLEEP_HOUR_LABELS.map((text, hour) => (
                      <option key={hour} value={hour}>
                        {text}
                      </option>
                    ))}
                  </select>
                </label>
              ))}
              <p>{calendarText('sleep_note')}</p>
            </div>
          )}
        </span>
      </div>
      <div className="calendar-blocks-body">
        {Array.from({ length: CELL_COUNT / CELLS_PER_ROW }, (_, row) => (
          <div
            key={row}
            className={`calendar-blocks-row${isAsleep(row, sleep) ? ' asleep' : ''}`}
            data-testid="blocks-row"
          >
            <span className={`calendar-blocks-hour${today && row === currentHour ? ' current' : ''}`}>
              {SLEEP_HOUR_LABELS[row]}
            </span>
            <div className="calendar-blocks-cells">
              {Array.from({ length: CELLS_PER_ROW }, (_, column) => {
                const cell = row * CELLS_PER_ROW + column;
                return (
                  <div
                    key={cell}
                    className={`calendar-blocks-cell${inSpan(cell) ? ' spanned' : ''}`}
                    data-cell={cell}
                    data-cell-minute={cell * CELL_MINUTES}
                    data-date={date}
                    style={{ ['--fill' as string]: cellFill(cell, date, now.today, now.minutes) }}
                    onPointerDown={(event) => event.button === 0 && setSpan({ from: cell, to: cell })}
                    onPointerEnter={() => setSpan((current) => (current ? { ...current, to: cell } : current))}
                    onDoubleClick={(event) => {
                      event.stopPropagation();
                      onCreate(date, cell * CELL_MINUTES);
                    }}
                  />
                );
              })}
              {pieces
                .filter((piece) => piece.row === row)
                .map((piece) => (
                  <div
                    key={piece.key}
                    className={`calendar-blocks-piece${piece.item.id === selectedId ? ' selected' : ''}`}
                    data-testid="calendar-card"
                    data-item-id={piece.item.id}
                    data-date={date}
                    style={{
                      ['--card-color' as string]: piece.item.color,
                      left: `${(piece.column / CELLS_PER_ROW) * 100}%`,
                      width: `${(piece.cells / CELLS_PER_ROW) * 100}%`,
                      top: `${(piece.lane / piece.lanes) * 100}%`,
                      height: `calc(${100 / piece.lanes}% - ${piece.lanes > 1 ? 1 : 0}px)`,
                    }}
                    onPointerDown={(event) => event.stopPropagation()}
                    onClick={(event) => {
                      event.stopPropagation();
                      if (justAppeared(piece.item.id)) return;
                      if (selectedId === piece.item.id) onOpen(piece.item);
                      else onSelect(piece.item.id);
                    }}
                  >
                    {piece.titled && (
                      <>
                        {piece.item.title || calendarText('untitled')}
                        <FocusMark item={piece.item} />
                      </>
                    )}
                  </div>
                ))}
              {today && row === currentHour && (
                <span className="calendar-blocks-now" style={{ left: `${((now.minutes % 60) / 60) * 100}%` }} />
              )}
            </div>
          </div>
        ))}
      </div>
      {menu.element}
    </div>
  );
}
