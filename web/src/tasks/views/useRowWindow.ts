import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type RefObject } from 'react';
import { drawnIndexes, isVirtual, progressiveCount, rowOffsets, slots, windowRange, type Slot } from './virtualRows';

/**
 * Rows to draw for a task list in a scroller: all of them (progressively) for a short list, the
 * rows in view for a long one; `keep` rows are always drawn. Rows carry `data-task-row` with
 * their id; their heights are measured after each draw.
 */
export function useRowWindow(
  ids: readonly string[],
  keep: ReadonlySet<string>,
  scroller: RefObject<HTMLElement>,
): { slots: Slot[]; virtual: boolean; drawnCount: number; reveal: (index: number) => void } {
  const virtual = isVirtual(ids.length);
  const [ticks, setTicks] = useState(0);
  const [view, setView] = useState({ top: 0, height: 0 });
  const [measuredVersion, setMeasuredVersion] = useState(0);
  const measured = useRef(new Map<string, number>());

  // eslint-disable-next-line react-hooks/exhaustive-deps -- the version stands for the measured map
  const offsets = useMemo(() => rowOffsets(ids, measured.current), [ids, measuredVersion]);
  const full = progressiveCount(ids.length, ticks);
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
    for (const row of scroller.current?.querySelectorAll<HTMLElement>('[data-task-row]') ?? []) {
      const height = row.offsetHeight;
      const id = row.dataset.taskRow!;
      if (height > 0 && measured.current.get(id) !== height) {
        measured.current.set(id, height);
        changed = true;
      }
    }
    if (changed) setMeasuredVersion((v) => v + 1);
  }, [drawnKey, ids, scroller]);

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
