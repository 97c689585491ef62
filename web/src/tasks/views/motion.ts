// Motion of the task views. Every animation is skipped when the user asked the
// system for reduced motion.

export const ROW_ENTER_MS = 280;
export const ROW_LEAVE_MS = 270;
/** A row that leaves because it was completed or reopened stays this long first. */
export const ROW_LEAVE_HOLD_MS = 1500;
export const CARD_FLIGHT_MS = 360;
export const CARD_FLIGHT_EASING = 'cubic-bezier(0.22, 1, 0.36, 1)';

export function reducedMotion(): boolean {
  return typeof window !== 'undefined' && window.matchMedia?.('(prefers-reduced-motion: reduce)').matches === true;
}

/** Flies an element from where it was drawn before (`from`) to where it is now. */
export function flyFrom(element: HTMLElement, from: DOMRect): void {
  if (reducedMotion() || typeof element.animate !== 'function') return;
  const to = element.getBoundingClientRect();
  const dx = from.left - to.left;
  const dy = from.top - to.top;
  if (Math.abs(dx) < 1 && Math.abs(dy) < 1) return;
  element.animate([{ transform: `translate(${dx}px, ${dy}px)` }, { transform: 'translate(0, 0)' }], {
    duration: CARD_FLIGHT_MS,
    easing: CARD_FLIGHT_EASING,
  });
}

/** One step of a damped spring (unit mass) towards `target`, `dt` in seconds. */
export function springStep(
  state: { value: number; velocity: number },
  target: number,
  stiffness: number,
  damping: number,
  dt: number,
): { value: number; velocity: number } {
  const force = stiffness * (target - state.value) - damping * state.velocity;
  const velocity = state.velocity + force * dt;
  return { value: state.value + velocity * dt, velocity };
}

export const TILT_MAX_DEG = 5;
export const TILT_SPRING = { stiffness: 360, damping: 26 };
export const SCALE_SPRING = { stiffness: 420, damping: 30 };
export const DRAG_SCALE = 1.025;

/** The tilt a card wants for a horizontal pointer speed (pixels per second), at most 5 degrees either way. */
export function tiltFor(speedX: number): number {
  return Math.max(-TILT_MAX_DEG, Math.min(TILT_MAX_DEG, speedX / 120));
}

/** A dropped card's copy is removed at the latest this long after the drop. */
export const SETTLE_MAX_MS = 1200;
