// Opening a day's notes from the calendar: the notes page registers how it
// opens a date; until one does, the calendar's note buttons stay disabled.
let opener: ((date: string) => void) | null = null;
const listeners = new Set<() => void>();

export function setDailyNoteOpener(open: ((date: string) => void) | null): () => void {
  opener = open;
  listeners.forEach((listener) => listener());
  return () => {
    if (opener === open) setDailyNoteOpener(null);
  };
}

export const dailyNoteOpener = () => opener;

export function subscribeDailyNoteOpener(listener: () => void): () => void {
  listeners.add(listener);
  return () => void listeners.delete(listener);
}
