// The views' cards in the page, found by their item id.
export const CARD_SELECTOR = '[data-testid="calendar-card"]';

export function cardElement(id: string, root: ParentNode = document): HTMLElement | null {
  for (const card of root.querySelectorAll<HTMLElement>(CARD_SELECTOR)) if (card.dataset.itemId === id) return card;
  return null;
}
