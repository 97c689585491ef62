// The month view's body: a continuous vertical scroller of week rows sized so
// the focused month's rows fill the view. Only the visible rows and four on
// either side exist in the page; the month owning most visible days becomes
// the focused month, reported at once and again when the scroll settles.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { flushSync } from 'react-dom';
import {
  firstRowAt,
  focusedMonthAt,
  monthCanvas,
  monthFrameIn,
  needsNewCanvas,
  renderedRows,
  weekOfRow,
  type MonthCanvas,
} from './monthScroll';
import './monthScroller.css';

const SETTLE_MS = 160;
const FALLBACK_ROW_PX = 120;

interface MonthScrollerProps {
  anchor: string;
  /** Raised by every explicit jump; a change re-centres on the anchor. */
  jump: number;
  onFocusMonth: (firstOfMonth: string, settled: boolean) => void;
  /** Called on every re-centre (the view forgets its selection and last active date). */
  onRecentre: () => void;
  renderCell: (date: string, focusedMonth: string, rowHeight: number) => ReactNode;
}

interface ScrollState {
  canvas: MonthCanvas;
  rows: number;
  firstRow: number;
  month: string;
}

function centredOn(canvas: MonthCanvas, anchor: string): ScrollState {
  const frame = monthFrameIn(canvas, anchor);
  return { canvas, rows: frame.rows, firstRow: frame.top, month: frame.month };
}

export function MonthScroller({ anchor, jump, onFocusMonth, onRecentre, renderCell }: MonthScrollerProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const [state, setState] = useState<ScrollState>(() => centredOn(monthCanvas(anchor), anchor));
  const [viewHeight, setViewHeight] = useState(0);
  const live = useRef({ state, viewHeight, settledMonth: state.month, settleTimer: 0 });
  live.current.state = state;
  live.current.viewHeight = viewHeight;
  const rowHeight = viewHeight > 0 ? viewHeight / state.rows : FALLBACK_ROW_PX;
  const callbacks = useRef({ onFocusMonth, onRecentre });
  callbacks.current = { onFocusMonth, onRecentre };

  // Re-centre when the anchor or the jump counter changes.
  const centredKey = `${anchor}|${jump}`;
  const lastCentred = useRef(centredKey);
  useLayoutEffect(() => {
    let next = live.current.state;
    if (lastCentred.current !== centredKey) {
      lastCentred.current = centredKey;
      const canvas = needsNewCanvas(next.canvas, anchor) ? monthCanvas(anchor) : next.canvas;
      next = centredOn(canvas, anchor);
      live.current.settledMonth = next.month;
      setState(next);
      callbacks.current.onRecentre();
    }
    const el = scroller.current;
    const height = el?.clientHeight ?? 0;
    if (el) el.scrollTop = next.firstRow * (height > 0 ? height / next.rows : FALLBACK_ROW_PX);
  }, [centredKey, anchor]);

  // Follow the view's height: the rows keep filling it and the first row stays on top.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!el) return undefined;
    const measure = () => {
      const height = el.clientHeight;
      if (height === live.current.viewHeight) return;
      const { firstRow, rows } = live.current.state;
      live.current.viewHeight = height;
      flushSync(() => setViewHeight(height));
      if (height > 0) el.scrollTop = firstRow * (height / rows);
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => observer?.disconnect();
  }, []);

  useEffect(() => () => window.clearTimeout(live.current.settleTimer), []);

  const onScroll = () => {
    const el = scroller.current;
    const current = live.current;
    if (!el || el.clientHeight !== current.viewHeight || current.viewHeight <= 0) return;
    const { canvas, rows, firstRow, month } = current.state;
    const first = firstRowAt(el.scrollTop, current.viewHeight / rows);
    if (first !== firstRow) {
      const focused = focusedMonthAt(canvas, first, rows);
      const next = { ...current.state, firstRow: first, month: focused };
      current.state = next;
      flushSync(() => setState(next));
      if (focused !== month) callbacks.current.onFocusMonth(`${focused}-01`, false);
    }
    window.clearTimeout(current.settleTimer);
    current.settleTimer = window.setTimeout(() => {
      const settled = current.state.month;
      if (settled === current.settledMonth) return;
      current.settledMonth = settled;
      callbacks.current.onFocusMonth(`${settled}-01`, true);
    }, SETTLE_MS);
  };

  const { from, to } = renderedRows(state.canvas, state.firstRow, state.rows);
  const rowIndexes = Array.from({ length: to - from + 1 }, (_, i) => from + i);
  return (
    <div
      className="calendar-month-scroller"
      ref={scroller}
      onScroll={onScroll}
      data-testid="calendar-month-scroller"
      data-focused-month={state.month}
      data-first-row={state.firstRow}
      data-rows={state.rows}
    >
      <div className="calendar-month-canvas" style={{ height: state.canvas.weeks * rowHeight }}>
        {rowIndexes.map((row) => {
          const week = weekOfRow(state.canvas, row);
          return (
            <div
              key={week[0]}
              className="calendar-month-row"
              data-week={week[0]}
              style={{ top: row * rowHeight, height: rowHeight }}
            >
              {week.map((date) => renderCell(date, state.month, rowHeight))}
            </div>
          );
        })}
      </div>
    </div>
  );
}
