import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { Task } from '../../workspace/records';
import { ROW_ENTER_MS, ROW_LEAVE_HOLD_MS, ROW_LEAVE_MS, reducedMotion } from './motion';

export interface LeavingRow<Row> {
  row: Row;
  /** The id of the row it followed, null when it was first. */
  afterId: string | null;
  phase: 'hold' | 'shrink';
}

/**
 * Rows that appeared (they grow in) and rows that left (they shrink out, after a pause when they
 * left because they were completed or reopened). Nothing moves with reduced motion or when off.
 */
export function useRowTransitions<Row extends { task: Task }>(
  rows: readonly Row[],
  current: ReadonlyMap<string, Task>,
  enabled: boolean,
): { entering: ReadonlySet<string>; leaving: LeavingRow<Row>[] } {
  const previous = useRef<readonly Row[] | null>(null);
  const [entering, setEntering] = useState<ReadonlySet<string>>(() => new Set());
  const [leaving, setLeaving] = useState<Map<string, LeavingRow<Row>>>(() => new Map());
  const timers = useRef<ReturnType<typeof setTimeout>[]>([]);

  useLayoutEffect(() => {
    const before = previous.current;
    previous.current = rows;
    if (!before || !enabled || reducedMotion()) return;
    const now = new Set(rows.map((r) => r.task.id));
    const was = new Set(before.map((r) => r.task.id));
    const added = rows.map((r) => r.task.id).filter((id) => !was.has(id));
    if (added.length > 0) {
      setEntering(new Set(added));
      timers.current.push(setTimeout(() => setEntering(new Set()), ROW_ENTER_MS));
    }
    const gone = before
      .map((row, index) => ({ row, afterId: index > 0 ? before[index - 1].task.id : null }))
      .filter(({ row }) => !now.has(row.task.id));
    if (gone.length === 0) return;
    setLeaving((map) => {
      const next = new Map(map);
      for (const { row, afterId } of gone) {
        const after = current.get(row.task.id);
        const flipped = after !== undefined && (after.status === 'done') !== (row.task.status === 'done');
        next.set(row.task.id, { row, afterId, phase: flipped ? 'hold' : 'shrink' });
        const remove = () =>
          setLeaving((m) => {
            const rest = new Map(m);
            rest.delete(row.task.id);
            return rest;
          });
        if (flipped) {
          timers.current.push(
            setTimeout(() => {
              setLeaving((m) => {
                const entry = m.get(row.task.id);
                if (!entry) return m;
                return new Map(m).set(row.task.id, { ...entry, phase: 'shrink' });
              });
              timers.current.push(setTimeout(remove, ROW_LEAVE_MS));
            }, ROW_LEAVE_HOLD_MS),
          );
        } else timers.current.push(setTimeout(remove, ROW_LEAVE_MS));
      }
      return next;
    });
  }, [rows, current, enabled]);

  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);

  // A row that came back is no longer leaving.
  const shown = new Set(rows.map((r) => r.task.id));
  return { entering, leaving: [...leaving.values()].filter((l) => !shown.has(l.row.task.id)) };
}
