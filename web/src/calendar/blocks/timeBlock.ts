// A time block with the fields of its calendar binding.
import type { Block } from '../../workspace/records';

export interface CalendarHistoryEntry {
  provider: string;
  calendarId: string;
  account: string | null;
  eventId?: string;
  clientId?: string;
  recurringEventId?: string;
  originalStartTime?: string;
  deleted: boolean;
}

export interface BlockPosition {
  date: string;
  startMin: number;
  endMin: number;
}

export type RemoteSync = 'pending' | 'synced' | 'error';

export interface TimeBlock extends Block {
  kind?: string;
  color?: string;
  location?: string;
  link?: string;
  description?: string;
  attendees?: unknown[];
  conferenceRequestId?: string;
  repeat?: unknown;
  alertMinutes?: number | null;
  remoteAccount?: string | null;
  recurringEventId?: string;
  originalStartTime?: string;
  remoteSync?: RemoteSync;
  remoteError?: string;
  remoteWrittenAt?: number;
  remoteMoveFrom?: BlockPosition[];
  remoteCalendarHistory?: CalendarHistoryEntry[];
  localSeriesId?: string;
  excludedDates?: string[];
}

export const isCalendarBound = (block: Pick<TimeBlock, 'calendarProvider' | 'calendarId'>): boolean =>
  Boolean(block.calendarProvider) && Boolean(block.calendarId);

export const undeletedHistory = (block: TimeBlock): CalendarHistoryEntry[] =>
  (block.remoteCalendarHistory ?? []).filter((entry) => !entry.deleted);

/** A block standing for one occurrence of a provider series. */
export function isProviderOccurrence(block: TimeBlock): boolean {
  if (!['google', 'outlook', 'apple'].includes(block.calendarProvider ?? '')) return false;
  if (block.recurringEventId) return true;
  return (
    block.calendarProvider === 'outlook' &&
    block.repeat !== undefined &&
    block.repeat !== null &&
    block.repeat !== 'none'
  );
}
