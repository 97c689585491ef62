// The tray's reminders: one notice per agenda row that has not started yet,
// due ten minutes before its start, handed to the core as its whole list.
import { rowStart, type TrayAgenda, type TrayRow } from './agenda';

/** A reminder as `notification_schedule` reads it. */
export interface ScheduledNotice {
  key: string;
  title: string;
  body: string;
  at: number;
  event: TrayRow;
}

export const NOTICE_LEAD_MS = 10 * 60_000;
/** The most notices the core takes in one list. */
export const MAX_NOTICES = 64;

function clock(ms: number): string {
  const time = new Date(ms);
  return `${String(time.getHours()).padStart(2, '0')}:${String(time.getMinutes()).padStart(2, '0')}`;
}

/** Nearest first; a row whose reminder time has passed gets none. */
export function trayNotices(agenda: TrayAgenda, now: number): ScheduledNotice[] {
  const rows = agenda.focus ? [agenda.focus, ...agenda.upcoming] : agenda.upcoming;
  const notices: ScheduledNotice[] = [];
  const seen = new Set<string>();
  for (const row of rows) {
    const start = rowStart(row);
    const at = start - NOTICE_LEAD_MS;
    if (!(start > now) || !(at > now)) continue;
    // The start is part of the key: a moved event is a new reminder.
    const key = `${row.id}@${start}`;
    if (seen.has(key)) continue;
    seen.add(key);
    notices.push({ key, title: row.title, body: `Starts in 10 min · ${clock(start)}`, at, event: row });
  }
  notices.sort((a, b) => a.at - b.at);
  return notices.slice(0, MAX_NOTICES);
}
