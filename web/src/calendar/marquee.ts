// Rubber-band selection: the rectangle between the press and the pointer, and
// the cards it touches joined to the selection the gesture started from.

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Point {
  x: number;
  y: number;
}

export const MARQUEE_THRESHOLD_PX = 4;

export function rectBetween(a: Point, b: Point): Rect {
  return {
    left: Math.min(a.x, b.x),
    top: Math.min(a.y, b.y),
    right: Math.max(a.x, b.x),
    bottom: Math.max(a.y, b.y),
  };
}

/** A card touches the rectangle when the two overlap; a card without area never does. */
export function touches(card: Rect, marquee: Rect): boolean {
  if (card.right <= card.left || card.bottom <= card.top) return false;
  return (
    card.left <= marquee.right && card.right >= marquee.left && card.top <= marquee.bottom && card.bottom >= marquee.top
  );
}

/**
 * The selection while the rectangle is drawn: the base selection, then the
 * touched cards in page order, each id once. The last id is the selected one.
 */
export function marqueeSelection(
  cards: readonly { id: string; rect: Rect }[],
  marquee: Rect,
  base: readonly string[],
): { ids: string[]; selectedId: string | null } {
  const ids = [...base];
  const seen = new Set(base);
  for (const card of cards) {
    if (seen.has(card.id) || !touches(card.rect, marquee)) continue;
    seen.add(card.id);
    ids.push(card.id);
  }
  return { ids, selectedId: ids.length ? ids[ids.length - 1] : null };
}

/** Elements a marquee never starts on: cards, controls, editable text, menus and the editors. */
export const MARQUEE_EXCLUDED =
  '[data-testid="calendar-card"], button, a, input, textarea, select, [contenteditable=""], [contenteditable="true"], [role="menu"], [role="dialog"], .calendar-editor';
