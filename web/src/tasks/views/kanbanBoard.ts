// Pointer rules of the kanban board: a drop slot that holds still under a wobbling pointer,
// and a vertical wheel that scrolls the board sideways once the column under it can not scroll.

/** Pixels around the shown slot within which the pointer keeps that slot. */
export const SLOT_HOLD_PX = 5;

/** True while the pointer stays within `SLOT_HOLD_PX` of the slot's box. */
export function holdsSlot(
  slot: { left: number; top: number; right: number; bottom: number } | null,
  x: number,
  y: number,
): boolean {
  if (!slot) return false;
  return (
    x >= slot.left - SLOT_HOLD_PX &&
    x <= slot.right + SLOT_HOLD_PX &&
    y >= slot.top - SLOT_HOLD_PX &&
    y <= slot.bottom + SLOT_HOLD_PX
  );
}

export interface ScrollBox {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

/**
 * Pixels a wheel turn scrolls the board sideways: a mostly vertical turn does, unless the column
 * under the pointer can still scroll that way; 0 leaves the wheel to the page.
 */
export function wheelSideways(deltaX: number, deltaY: number, column: ScrollBox | null): number {
  if (deltaY === 0 || Math.abs(deltaX) >= Math.abs(deltaY)) return 0;
  if (column) {
    const canScroll =
      deltaY > 0 ? column.scrollTop + column.clientHeight < column.scrollHeight - 1 : column.scrollTop > 0;
    if (canScroll) return 0;
  }
  return deltaY;
}
