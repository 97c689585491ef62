import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import {
  TASK_LIST_RULES,
  drawnIndexes,
  isVirtual,
  progressiveCount,
  rowOffsets,
  slots,
  windowRange,
  type Slot,
  type WindowRules,
} from './virtualRows';

/**
 * Rows to draw for a task list in a scroller: all of them (progressively) for a short list, the
 * rows in view for a long one; `keep` rows are always drawn. Rows carry `data-task-row` with
 * their id (`rowAttribute` names another); their heights are measured after each draw.
 */
export function useRowWindow(
  ids: readonly string[],
  keep: ReadonlySet<string>,
  scroller: RefObject<HTMLElement>,
  rules: WindowRules = TASK_LIST_RULES,
  rowAttribute = 'taskRow',
): { slots: Slot[]; virtual: boolean; drawnCount: number; reveal: (index: number) => void } {
  const virtual = isVirtual(ids.length, rules.limit);
  const [ticks, setTicks] = useState(0);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [measuredVersion, setMeasuredVersion] = useState(0);
  const measured = useRef(new Map<string, number>());

  const offsets = useMemo(
    () => rowOffsets(ids, measured.current, rules.estimatePx),
    // The version stands for the measured map, which changes in place.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [ids, measuredVersion, rules.estimatePx],
  );
  const full = rules.progressive ? progressiveCount(ids.length, ticks) : ids.length;
  const range = virtual ? windowRange(offsets, view.top, view.height) : { start: 0, end: full };
  const drawn = drawnIndexes(ids, range, keep);
  const drawnKey = drawn.join(',');

  useEffect(() => {
    if (virtual || full >= ids.length) return undefined;
    const timer = setTimeout(() => setTicks((t) => t + 1), 0);
    return () => clearTimeout(timer);
  }, [virtual, full, ids.length]);

  useEffect(() => {
    const element = scroller.current;
    if (!element) return undefined;
    const read = () => setView({ top: element.scrollTop, height: element.clientHeight });
    read();
    element.addEventListener('scroll', read, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? undefined : new ResizeObserver(read);
    observer?.observe(element);
    return () => {
      element.removeEventListener('scroll', read);
      observer?.disconnect();
    };
  }, [scroller]);

  useLayoutEffect(() => {
    let changed = false;
    const selector = `[data-${rowAttribute.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}]`;
    for (const row of scroller.current?.querySelectorAll<HTMLElement>(selector) ?? []) {
      const height = row.offsetHeight;
      const id = row.dataset[rowAttribute]!;
      if (height > 0 && measured.current.get(id) !== height) {
        measured.current.set(id, height);
        changed = true;
      }
    }
    if (changed) setMeasuredVersion((v) => v + 1);
  }, [drawnKey, ids, scroller, rowAttribute]);

  const reveal = useCallback(
    (index: number) => {
      const element = scroller.current;
      if (!element || index < 0 || index >= offsets.length - 1) return;
      const top = offsets[index];
      const bottom = offsets[index + 1];
      if (top < element.scrollTop) element.scrollTop = top;
      else if (bottom > element.scrollTop + element.clientHeight) element.scrollTop = bottom - element.clientHeight;
      setView({ top: element.scrollTop, height: element.clientHeight });
    },
    [offsets, scroller],
  );

  return { slots: slots(drawn, offsets), virtual, drawnCount: drawn.length, reveal };
}
