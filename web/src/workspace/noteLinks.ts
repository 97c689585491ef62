// Links of notes and daily lines, for services that work on a workspace as a
// value (agents' change sets, undo). The rules live with the notes model
// (notes/links.ts); this is the value-shaped entry to them.
import { relinkAll } from '../notes/noteActions';
import type { DailyLine } from './dailyNotes';
import type { ItemSet } from './itemSet';

/** Replaces the lines of one day's page and rebuilds every link. */
export function setDailyLines(workspace: ItemSet, date: string, lines: DailyLine[]): ItemSet {
  return rebuildNoteLinks({ ...workspace, dailyNotes: { ...workspace.dailyNotes, [date]: lines } });
}

/** Recomputes the links of every note and every daily line. */
export function rebuildNoteLinks(workspace: ItemSet): ItemSet {
  const { notes, dailyNotes } = relinkAll(workspace);
  return { ...workspace, notes, dailyNotes };
}
