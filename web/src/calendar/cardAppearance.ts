// A local card that has just appeared (a block made by a double-click, a
// paste or a drop) ignores clicks for a moment: the rest of the gesture that
// made it must not select or open it at once.
import { useCallback, useLayoutEffect, useRef } from 'react';
import type { DayItems } from './items';

export const APPEARANCE_GRACE_MS = 400;

/** When each local item first showed, once the view has drawn its first items. */
export class CardAppearances {
  private seen: Set<string> | null = null;
  private readonly appearedAt = new Map<string, number>();

  /** Notes the local items now shown; those not shown in the last call have appeared now. */
  note(localIds: Iterable<string>, now: number): void {
    const shown = new Set(localIds);
    // The view's first items are there when it opens, under no gesture.
    if (this.seen) for (const id of shown) if (!this.seen.has(id)) this.appearedAt.set(id, now);
    for (const id of this.appearedAt.keys()) if (!shown.has(id)) this.appearedAt.delete(id);
    this.seen = shown;
  }

  justAppeared(id: string, now: number): boolean {
    const at = this.appearedAt.get(id);
    return at !== undefined && now - at < APPEARANCE_GRACE_MS;
  }
}

/** The views' check before a click selects or opens a card. */
export function useCardAppearances(days: Map<string, DayItems>): (id: string) => boolean {
  const appearances = useRef(new CardAppearances());
  useLayoutEffect(() => {
    const local: string[] = [];
    for (const day of days.values())
      for (const item of [...day.allDay, ...day.timed]) if (item.kind === 'block') local.push(item.id);
    appearances.current.note(local, performance.now());
  }, [days]);
  return useCallback((id: string) => appearances.current.justAppeared(id, performance.now()), []);
}
