// The nano-cycle page's days: daily-note lines at the top level that carry
// the tag "#微循环" or "#nano-cycle" followed by white space or the end.
export interface DailyLine {
  id: string;
  text: string;
  indent: number;
}

const NANO_TAG = /#(?:微循环|nano-cycle)(?=\s|$)/u;

export const isNanoCycleLine = (line: DailyLine) => line.indent === 0 && NANO_TAG.test(line.text);

function readLines(value: unknown): DailyLine[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (l): l is DailyLine =>
      typeof l === 'object' &&
      l !== null &&
      typeof (l as DailyLine).id === 'string' &&
      typeof (l as DailyLine).text === 'string' &&
      typeof (l as DailyLine).indent === 'number',
  );
}

export interface NanoDay {
  date: string;
  /** Each cycle: its root line and the lines below it (deeper indents) until the next top-level line. */
  cycles: { root: DailyLine; parts: DailyLine[] }[];
}

export function nanoCycleDays(dailyNotes: Record<string, unknown>): NanoDay[] {
  const days: NanoDay[] = [];
  for (const date of Object.keys(dailyNotes).sort().reverse()) {
    const lines = readLines(dailyNotes[date]);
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
