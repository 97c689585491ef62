import { useEffect, useRef } from 'react';
import { DRAG_SCALE, SCALE_SPRING, SETTLE_MAX_MS, TILT_SPRING, reducedMotion, springStep, tiltFor } from './motion';

const GRAB_X = 24;
const GRAB_Y = 18;
const REST = 0.01;

/**
 * The copy of a dragged kanban card under the pointer: it tilts with the horizontal speed and
 * grows a little; when the drag ends it springs into the card's new place (`settleTo`) and then
 * calls `onRest`. With reduced motion it neither tilts nor settles.
 */
export function KanbanDragGhost({
  title,
  count,
  width,
  x,
  y,
  settleTo,
  onRest,
}: {
  title: string;
  count: number;
  width: number;
  x: number;
  y: number;
  settleTo: (() => DOMRect | undefined) | null;
  onRest: () => void;
}) {
  const element = useRef<HTMLDivElement>(null);
  const pointer = useRef({ x, y });
  pointer.current = { x, y };
  const settle = useRef(settleTo);
  settle.current = settleTo;
  const rest = useRef(onRest);
  rest.current = onRest;

  useEffect(() => {
    const still = reducedMotion();
    let tilt = { value: 0, velocity: 0 };
    let scale = { value: 1, velocity: 0 };
    let left = { value: pointer.current.x - GRAB_X, velocity: 0 };
    let top = { value: pointer.current.y - GRAB_Y, velocity: 0 };
    let lastX = pointer.current.x;
    let last = performance.now();
    let settleStart: number | null = null;
    let frame = 0;
    const step = (now: number) => {
      const dt = Math.min(0.05, Math.max(0.001, (now - last) / 1000));
      last = now;
      const target = settle.current?.();
      if (settle.current) {
        settleStart ??= now;
        if (still || !target || now - settleStart > SETTLE_MAX_MS) {
          rest.current();
          return;
        }
        left = springStep(left, target.left, SCALE_SPRING.stiffness, SCALE_SPRING.damping, dt);
        top = springStep(top, target.top, SCALE_SPRING.stiffness, SCALE_SPRING.damping, dt);
        tilt = springStep(tilt, 0, TILT_SPRING.stiffness, TILT_SPRING.damping, dt);
        scale = springStep(scale, 1, SCALE_SPRING.stiffness, SCALE_SPRING.damping, dt);
        const moving = [left, top, tilt, scale].some((s) => Math.abs(s.velocity) > REST);
        const there = Math.abs(left.value - target.left) < 0.5 && Math.abs(top.value - target.top) < 0.5;
        if (!moving && there) {
          rest.current();
          return;
        }
      } else {
        const speed = (pointer.current.x - lastX) / dt;
        lastX = pointer.current.x;
        left = { value: pointer.current.x - GRAB_X, velocity: 0 };
        top = { value: pointer.current.y - GRAB_Y, velocity: 0 };
        if (!still) {
          tilt = springStep(tilt, tiltFor(speed), TILT_SPRING.stiffness, TILT_SPRING.damping, dt);
          scale = springStep(scale, DRAG_SCALE, SCALE_SPRING.stiffness, SCALE_SPRING.damping, dt);
        }
      }
      const style = element.current?.style;
      if (style) {
        style.left = `${left.value}px`;
        style.top = `${top.value}px`;
        style.transform = `rotate(${tilt.value}deg) scale(${scale.value})`;
      }
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, []);

  return (
    <div
      ref={element}
      className="task-card task-drag-ghost"
      style={{ left: x - GRAB_X, top: y - GRAB_Y, width }}
      aria-hidden="true"
    >
      <span className="task-title">{title}</span>
      {count > 1 && <span className="task-drag-ghost-count">{count}</span>}
    </div>
  );
}
