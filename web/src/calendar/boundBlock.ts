// The calendar binding of a time block: which provider event it is written
// to and how far its last change got. The fields travel in the block record.
import type { Block } from '../workspace/records';
import type { EventAttendee } from './types';

export interface BlockPosition {
  date: string;
  startMin: number;
  endMin: number;
}

export interface CalendarHistoryEntry {
  provider: string;
  calendarId: string;
  account?: string | null;
  eventId?: string;
  deleted?: boolean;
}

export interface BoundBlock extends Block {
  kind?: 'event' | 'task';
  color?: string;
  location?: string;
  link?: string;
  description?: string;
  attendees?: EventAttendee[];
  conferenceRequestId?: string;
  repeat?: unknown;
  alertMinutes?: number;
  recurringEventId?: string;
  originalStartTime?: string;
  remoteSync?: 'pending' | 'synced' | 'error';
  remoteError?: string;
  remoteWrittenAt?: number;
  remoteMoveFrom?: BlockPosition[];
  remoteCalendarHistory?: CalendarHistoryEntry[];
}

/** A block written to (or being written to) a provider calendar. */
export const isCalendarBound = (block: Block): block is BoundBlock & { calendarProvider: string; calendarId: string } =>
  typeof block.calendarProvider === 'string' && typeof block.calendarId === 'string';

/** The account the block was written with, as text ("" when none was stamped). */
export const blockAccount = (block: BoundBlock) => (typeof block.remoteAccount === 'string' ? block.remoteAccount : '');
