// Daily notes: for each day ("YYYY-MM-DD") a list of lines with their links.
import { isPlainObject } from './records';
import type { WorkspaceStore } from './store';

export interface NoteLink {
  start: number; // UTF-16 offsets into the text, end exclusive
  end: number;
  targetId: string;
}

export interface DailyLine {
  id: string;
  text: string;
  indent: number;
  links?: NoteLink[];
  /** A to-do line: whether it is checked. */
  todo?: boolean;
  /** A to-do line in progress. */
  doing?: boolean;
  todoPrefix?: string;
  /** The task this line stands for. */
  taskId?: string;
}

function isLine(value: unknown): value is DailyLine {
  return isPlainObject(value) && typeof value.id === 'string' && typeof value.text === 'string';
}

/** The day's lines as stored (lines of another shape are left out). */
export function dailyLines(notes: Record<string, unknown>, day: string): DailyLine[] {
  const lines = notes[day];
  return Array.isArray(lines) ? lines.filter(isLine).map((line) => ({ ...line, indent: line.indent ?? 0 })) : [];
}

/** Replaces the lines of one day. */
export function setDailyNotes(store: WorkspaceStore, day: string, lines: DailyLine[]): void {
  store.setState((state) => ({ dailyNotes: { ...state.dailyNotes, [day]: lines } }));
}
