// The tray's agenda: the event the user is in (or will be in next) and the
// events after it, chosen from the workspace's blocks and cached calendar
// events within the look-ahead.
import { externalEventsOf } from '../../plugins/calendarTargets';
import type { WorkspaceState } from '../../workspace/state';
import { findMeetingLink } from '../meetingLink';

/** A row of the agenda: the tray's event record (TrayEvent). */
export interface TrayRow {
  id: string;
  title: string;
  date: string;
  startMin: number;
  endMin: number;
  startInstant?: string;
  endInstant?: string;
  link?: string;
  local: boolean;
  provider: string;
  category?: string;
  color?: string;
}

export interface TrayAgenda {
  focus: TrayRow | null;
  upcoming: TrayRow[];
}

const HOUR = 3_600_000;

/** Local midnight of a "YYYY-MM-DD" day plus minutes, in milliseconds. */
export function localMinutes(date: string, minutes: number): number {
  const [y, m, d] = date.split('-').map(Number);
  return new Date(y, m - 1, d, 0, minutes).getTime();
}

export function rowStart(row: Pick<TrayRow, 'date' | 'startMin' | 'startInstant'>): number {
  return row.startInstant ? Date.parse(row.startInstant) : localMinutes(row.date, row.startMin);
}

export function rowEnd(row: Pick<TrayRow, 'date' | 'endMin' | 'endInstant'>): number {
  return row.endInstant ? Date.parse(row.endInstant) : localMinutes(row.date, row.endMin);
}

/** A block's title without its "#tag" words; the whole title when nothing else is left. */
export function displayTitle(title: string): string {
  const rest = title
    .split(/\s+/)
    .filter((word) => word !== '' && !/^#\S+/.test(word))
    .join(' ');
  return rest === '' ? title.trim() : rest;
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

export function trayAgenda(
  state: WorkspaceState,
  now: number,
  options: { sampleBlockIds?: ReadonlySet<string> } = {},
): TrayAgenda {
  const horizon = now + state.trayRangeHours * HOUR;
  const within = (row: TrayRow) => rowEnd(row) > now && rowStart(row) <= horizon;
  const rows: TrayRow[] = [];
  for (const block of state.blocks) {
    if (options.sampleBlockIds?.has(block.id) || block.status !== 'confirmed' || block.allDay) continue;
    const row: TrayRow = {
      id: block.id,
      title: displayTitle(block.title),
      date: block.date,
      startMin: block.startMin,
      endMin: block.endMin,
      local: true,
      provider: 'local',
      category: block.category,
    };
    const link = findMeetingLink(text(block.link)) ?? findMeetingLink(text(block.location));
    if (link) row.link = link;
    if (within(row)) rows.push(row);
  }
  for (const event of externalEventsOf(state)) {
    if (event.allDay) continue;
    const row: TrayRow = {
      id: event.id,
      title: event.title,
      date: event.date,
      startMin: event.startMin,
      endMin: event.endMin,
      local: false,
      provider: event.provider,
    };
    if (event.startInstant) row.startInstant = event.startInstant;
    if (event.endInstant) row.endInstant = event.endInstant;
    const link = findMeetingLink(event.link) ?? findMeetingLink(event.location);
    if (link) row.link = link;
    if (event.color) row.color = event.color;
    if (within(row)) rows.push(row);
  }
  // Stable: equal rows keep blocks before events, each in store order.
  rows.sort((a, b) => rowStart(a) - rowStart(b) || rowEnd(a) - rowEnd(b));
  const started = rows.find((row) => rowStart(row) <= now);
  const focus = started ?? rows[0] ?? null;
  const upcoming = focus ? rows.filter((row) => row !== focus && row.id !== focus.id) : [];
  return { focus, upcoming };
}
