// Rubber-band selection over a view: a press on empty space, 4 px of movement,
// then every card the rectangle touches joins the selection while it is drawn.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';
import { CARD_SELECTOR } from './cardElements';
import {
  MARQUEE_EXCLUDED,
  MARQUEE_THRESHOLD_PX,
  marqueeSelection,
  rectBetween,
  type Point,
  type Rect,
} from './marquee';

interface Gesture {
  start: Point;
  base: string[];
  active: boolean;
}

/** Swallows the click that ends a gesture; a click that never comes must not swallow a later one. */
export function swallowNextClick() {
  const swallow = (event: MouseEvent) => {
    event.stopPropagation();
    event.preventDefault();
  };
  window.addEventListener('click', swallow, { capture: true, once: true });
  window.setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
}

export function useMarquee(
  container: RefObject<HTMLElement>,
  selection: () => string[],
  apply: (ids: string[], selectedId: string | null) => void,
) {
  const gesture = useRef<Gesture | null>(null);
  const [rect, setRect] = useState<Rect | null>(null);

  const onPointerDown = (event: ReactPointerEvent) => {
    if (event.button !== 0 || event.detail > 1) return;
    if ((event.target as Element).closest(MARQUEE_EXCLUDED)) return;
    const keep = event.shiftKey || event.metaKey;
    gesture.current = { start: { x: event.clientX, y: event.clientY }, base: keep ? selection() : [], active: false };
  };

  useEffect(() => {
    const end = () => {
      gesture.current = null;
      setRect(null);
      document.body.classList.remove('calendar-marquee-active');
    };
    const move = (event: PointerEvent) => {
      const current = gesture.current;
      if (!current) return;
      const point = { x: event.clientX, y: event.clientY };
      if (!current.active) {
        if (Math.hypot(point.x - current.start.x, point.y - current.start.y) < MARQUEE_THRESHOLD_PX) return;
        current.active = true;
        window.getSelection()?.removeAllRanges();
        document.body.classList.add('calendar-marquee-active');
      }
      const area = rectBetween(current.start, point);
      const nodes = container.current?.querySelectorAll<HTMLElement>(CARD_SELECTOR) ?? [];
      const cards = [...nodes].map((node) => {
        const box = node.getBoundingClientRect();
        return {
          id: node.dataset.itemId ?? '',
          rect: { left: box.left, top: box.top, right: box.right, bottom: box.bottom },
        };
      });
      const next = marqueeSelection(cards, area, current.base);
      apply(next.ids, next.selectedId);
      setRect(area);
    };
    const up = () => {
      if (gesture.current?.active) swallowNextClick();
      end();
    };
    const key = (event: KeyboardEvent) => {
      const current = gesture.current;
      if (event.key !== 'Escape' || !current?.active) return;
      event.preventDefault();
      event.stopPropagation();
      apply(current.base, current.base[current.base.length - 1] ?? null);
      end();
    };
    const noNativeDrag = (event: DragEvent) => {
      if (gesture.current) event.preventDefault();
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('pointercancel', end);
    window.addEventListener('keydown', key, true);
    window.addEventListener('dragstart', noNativeDrag, true);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('pointercancel', end);
      window.removeEventListener('keydown', key, true);
      window.removeEventListener('dragstart', noNativeDrag, true);
    };
  });

  return { rect, onPointerDown };
}
