// The outline of a page: its headings of levels 1 to 3, which of them the
// reader is in, and whether the outline is shown (a choice of this web view,
// announced to the other views of the window).
export const OUTLINE_KEY = 'zarp-calendar-note-outline';
export const OUTLINE_EVENT = 'zarp-calendar:note-outline';
/** How far below the scroll area's top a heading still counts as the one being read. */
export const ACTIVE_OFFSET_PX = 24;

export interface OutlineHeading {
  id: string;
  level: 1 | 2 | 3;
  text: string;
}

const LEVELS: Record<string, 1 | 2 | 3> = { h1: 1, h2: 2, h3: 3 };

/** The text without its Markdown markup, white space collapsed. */
export function plainHeading(text: string): string {
  return text
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/\[\[([^\]|]*\|)?([^\]]*)\]\]/g, '$2')
    .replace(/(\*\*|__|~~|`|\*|_|==)/g, '')
    .replace(/<[^>]+>/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}

export function headingsOf(blocks: readonly { id: string; type: string; text: string }[]): OutlineHeading[] {
  return blocks
    .filter((block) => block.type in LEVELS)
    .map((block) => ({ id: block.id, level: LEVELS[block.type], text: plainHeading(block.text) }));
}

/** The heading whose top is the last one at or above the scroll area's top plus the offset. */
export function activeHeading(tops: readonly { id: string; top: number }[], areaTop: number): string | null {
  let active: string | null = null;
  for (const { id, top } of tops) if (top <= areaTop + ACTIVE_OFFSET_PX) active = id;
  return active;
}

export function outlineShown(storage: Storage = localStorage): boolean {
  try {
    return storage.getItem(OUTLINE_KEY) === 'shown';
  } catch {
    return false;
  }
}

export function setOutlineShown(shown: boolean, storage: Storage = localStorage, target: EventTarget = window): void {
  try {
    storage.setItem(OUTLINE_KEY, shown ? 'shown' : 'hidden');
  } catch {
    // A web view without storage keeps the choice for this page only.
  }
  target.dispatchEvent(new CustomEvent(OUTLINE_EVENT, { detail: shown }));
}
