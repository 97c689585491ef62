// The nano-cycle page's days: daily-note lines at the top level that carry
// the tag "#微循环" or "#nano-cycle" followed by white space or the end.
import { dailyLines, type DailyLine } from '../workspace/dailyNotes';
import { isNanoCycleLine } from './nanoCycle';

export interface NanoDay {
  date: string;
  /** Each cycle: its root line and the lines below it (deeper indents) until the next top-level line. */
  cycles: { root: DailyLine; parts: DailyLine[] }[];
}

export function nanoCycleDays(dailyNotes: Record<string, unknown>): NanoDay[] {
  const days: NanoDay[] = [];
  for (const date of Object.keys(dailyNotes).sort().reverse()) {
    const lines = dailyLines(dailyNotes, date);
    const cycles: NanoDay['cycles'] = [];
    lines.forEach((line, index) => {
      if (!isNanoCycleLine(line)) return;
      const parts: DailyLine[] = [];
      for (let i = index + 1; i < lines.length && lines[i].indent > 0; i++) parts.push(lines[i]);
      cycles.push({ root: line, parts });
    });
    if (cycles.length > 0) days.push({ date, cycles });
  }
  return days;
}
