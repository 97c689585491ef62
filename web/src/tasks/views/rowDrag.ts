// One pointer drag of a row on the project page: the press becomes a drag once
// the pointer has moved `threshold` pixels; each move reports the drop target
// under the pointer; release drops on it, while Escape, a cancelled pointer or
// the window losing focus call it off. The click that ends a drag is swallowed
// through `justDragged`.

export interface RowDrag<T> {
  from: { x: number; y: number };
  threshold: number;
  targetAt: (x: number, y: number) => T | null;
  onMove: (target: T | null) => void;
  /** The drag is over, dropped or not (also when it never started). */
  onEnd: () => void;
  onDrop: (target: T) => void;
  justDragged: { current: boolean };
}

export function followRowDrag<T>(drag: RowDrag<T>): void {
  let started = false;
  let target: T | null = null;
  const onMove = (move: PointerEvent) => {
    if (!started && Math.hypot(move.clientX - drag.from.x, move.clientY - drag.from.y) < drag.threshold) return;
    started = true;
    target = drag.targetAt(move.clientX, move.clientY);
    drag.onMove(target);
  };
  const end = (drop: boolean) => {
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    window.removeEventListener('pointercancel', onCancel);
    window.removeEventListener('keydown', onKey);
    window.removeEventListener('blur', onCancel);
    drag.onEnd();
    if (!started) return;
    drag.justDragged.current = true;
    setTimeout(() => (drag.justDragged.current = false), 0);
    if (drop && target) drag.onDrop(target);
  };
  const onUp = () => end(true);
  const onCancel = () => end(false);
  const onKey = (key: KeyboardEvent) => key.key === 'Escape' && end(false);
  window.addEventListener('pointermove', onMove);
  window.addEventListener('pointerup', onUp);
  window.addEventListener('pointercancel', onCancel);
  window.addEventListener('keydown', onKey);
  window.addEventListener('blur', onCancel);
}
