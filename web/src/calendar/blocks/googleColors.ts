// Google's event colours by id, and the id a block's colour is written with.

const CATEGORY_IDS: Record<string, string> = {
  '#3a6fd8': '9',
  '#7a5bc7': '3',
  '#3c9a5f': '10',
  '#d9772b': '6',
};

/** Google's event palette; the index + 1 is the colour id. */
export const GOOGLE_EVENT_COLORS = [
  '#a4bdfc',
  '#7ae7bf',
  '#dbadff',
  '#ff887c',
  '#fbd75b',
  '#ffb878',
  '#46d6db',
  '#e1e1e1',
  '#5484ed',
  '#51b749',
  '#dc2127',
] as const;

function rgb(color: string): [number, number, number] | null {
  const match = /^#?([0-9a-f]{6})$/i.exec(color.trim());
  if (!match) return null;
  const value = Number.parseInt(match[1], 16);
  return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
}

/** The category colours have fixed ids; any other colour takes the nearest palette entry (earlier id on ties). */
export function googleColorId(color: string): string | null {
  const fixedId = CATEGORY_IDS[color.trim().toLowerCase()];
  if (fixedId) return fixedId;
  const wanted = rgb(color);
  if (!wanted) return null;
  let best = 0;
  let bestDistance = Infinity;
  GOOGLE_EVENT_COLORS.forEach((entry, index) => {
    const [r, g, b] = rgb(entry)!;
    const distance = (r - wanted[0]) ** 2 + (g - wanted[1]) ** 2 + (b - wanted[2]) ** 2;
    if (distance < bestDistance) {
      best = index;
      bestDistance = distance;
    }
  });
  return String(best + 1);
}

export const googleColorOf = (id: string): string | null => GOOGLE_EVENT_COLORS[Number(id) - 1] ?? null;
