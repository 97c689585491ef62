// Scheduled agent automations on calendar days: each enabled schedule's cron
// or RRULE text expanded to its run minutes on a date.

export interface AiSchedule {
  source: string;
  id: string;
  name: string;
  cron: string | null;
  rrule: string | null;
  enabled: boolean;
  lastRunAt: string | null;
}

export interface AiRun {
  minute: number;
  name: string;
  source: string;
  scheduleId: string;
}

export const AI_SOURCES: Record<string, { color: string; name: string }> = {
  claude: { color: '#d97757', name: 'Claude' },
  codex: { color: '#10a37f', name: 'ChatGPT' },
};

/** A rule's run times on a date, or null when the date does not match. */
type DayRule = (date: { month: number; day: number; weekday: number }) => number[] | null;

// ---- cron -------------------------------------------------------------------------------

interface CronField {
  values: Set<number>;
  star: boolean;
}

function cronField(text: string, min: number, max: number): CronField | null {
  const values = new Set<number>();
  for (const item of text.split(',')) {
    const match = /^(\*|(\d+)(?:-(\d+))?)(?:\/(\d+))?$/.exec(item);
    if (!match) return null;
    const step = match[4] === undefined ? 1 : Number(match[4]);
    if (step < 1) return null;
    let from: number;
    let to: number;
    if (match[1] === '*') {
      from = min;
      to = max;
    } else {
      from = Number(match[2]);
      to = match[3] !== undefined ? Number(match[3]) : match[4] !== undefined ? max : from;
      if (from < min || from > max || to < min || to > max || to < from) return null;
    }
    for (let value = from; value <= to; value += step) values.add(value);
  }
  return { values, star: text === '*' };
}

function cronRule(text: string): DayRule | null {
  const parts = text.trim().split(/\s+/);
  if (parts.length !== 5) return null;
  const minute = cronField(parts[0], 0, 59);
  const hour = cronField(parts[1], 0, 23);
  const dayOfMonth = cronField(parts[2], 1, 31);
  const month = cronField(parts[3], 1, 12);
  const weekday = cronField(parts[4], 0, 7);
  if (!minute || !hour || !dayOfMonth || !month || !weekday) return null;
  if (weekday.values.has(7)) weekday.values.add(0);
  const minutes = [...hour.values].flatMap((h) => [...minute.values].map((m) => h * 60 + m));
  return (date) => {
    if (!month.values.has(date.month)) return null;
    const dayMatches = dayOfMonth.values.has(date.day);
    const weekdayMatches = weekday.values.has(date.weekday);
    const matches =
      (dayOfMonth.star && weekday.star) ||
      (dayOfMonth.star ? weekdayMatches : weekday.star ? dayMatches : dayMatches || weekdayMatches);
    return matches ? minutes : null;
  };
}

// ---- RRULE --------------------------------------------------------------------------------

const WEEKDAY_CODES = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];

function numberList(text: string | undefined, max: number): number[] | null | undefined {
  if (text === undefined) return undefined;
  const values = text.split(',').map((v) => (/^\d+$/.test(v.trim()) ? Number(v) : NaN));
  return values.every((v) => v >= 0 && v <= max) ? values : null;
}

function rruleRule(text: string): DayRule | null {
  const body = text.trim().replace(/^RRULE:/i, '');
  const pairs = new Map<string, string>();
  for (const pair of body.split(';')) {
    if (!pair) continue;
    const at = pair.indexOf('=');
    if (at < 1) return null;
    pairs.set(pair.slice(0, at).toUpperCase(), pair.slice(at + 1));
  }
  const freq = pairs.get('FREQ');
  if (freq !== 'DAILY' && freq !== 'WEEKLY' && freq !== 'HOURLY') return null;
  const interval = pairs.get('INTERVAL');
  if (interval !== undefined && Number(interval) !== 1) return null;
  let hours = numberList(pairs.get('BYHOUR'), 23);
  let minutes = numberList(pairs.get('BYMINUTE'), 59);
  if (hours === null || minutes === null) return null;
  if (freq === 'HOURLY') {
    hours ??= Array.from({ length: 24 }, (_, h) => h);
    minutes ??= [0];
  }
  if (!hours?.length || !minutes?.length) return null;
  const byDay = pairs.get('BYDAY');
  const weekdays = byDay
    ? new Set(byDay.split(',').map((entry) => WEEKDAY_CODES.indexOf(entry.trim().slice(-2).toUpperCase())))
    : null;
  if (weekdays?.has(-1)) return null;
  const runMinutes = hours.flatMap((h) => minutes.map((m) => h * 60 + m));
  return (date) => (!weekdays || weekdays.has(date.weekday) ? runMinutes : null);
}

// ---- per date -------------------------------------------------------------------------------

/** The rule of a schedule; null when it is disabled, has no rule, or its rule cannot be read. */
export function scheduleRule(schedule: AiSchedule): DayRule | null {
  if (!schedule.enabled) return null;
  if (schedule.cron) return cronRule(schedule.cron);
  if (schedule.rrule) return rruleRule(schedule.rrule);
  return null;
}

/** The runs of every readable schedule on a date "YYYY-MM-DD", by minute, then name. */
export function runsOn(schedules: readonly AiSchedule[], date: string): AiRun[] {
  const [year, month, day] = date.split('-').map(Number);
  const weekday = new Date(Date.UTC(year, month - 1, day)).getUTCDay();
  const runs: AiRun[] = [];
  for (const schedule of schedules) {
    const minutes = scheduleRule(schedule)?.({ month, day, weekday });
    if (!minutes) continue;
    for (const minute of new Set(minutes))
      runs.push({ minute, name: schedule.name, source: schedule.source, scheduleId: schedule.id });
  }
  return runs.sort((a, b) => a.minute - b.minute || a.name.localeCompare(b.name));
}

/** Reads the command's answer, keeping the well-formed entries. */
export function readSchedules(value: unknown): AiSchedule[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry: unknown) => {
    if (typeof entry !== 'object' || entry === null) return [];
    const e = entry as Record<string, unknown>;
    const text = (v: unknown) => (typeof v === 'string' ? v : null);
    if (typeof e.id !== 'string' || typeof e.source !== 'string') return [];
    return [
      {
        source: e.source,
        id: e.id,
        name: typeof e.name === 'string' ? e.name : '',
        cron: text(e.cron),
        rrule: text(e.rrule),
        enabled: e.enabled === true,
        lastRunAt: text(e.lastRunAt),
      },
    ];
  });
}
