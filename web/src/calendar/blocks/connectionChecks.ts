// The calendar policy checks of a write: the block still belongs to the
// connected account, and the connection still lets this calendar be written.
import { normalizedAccount, sameAccount } from '../client';
import type { Connection } from '../types';
import { CalendarPolicyError } from './writeErrors';

/** The connection can write this calendar: enabled, allowed to write, the calendar writable (and shown, when asked). */
export function canWriteCalendar(
  provider: string,
  connection: Connection | undefined,
  calendarId: string,
  requireSelected = false,
): boolean {
  if (provider === 'caldav' || provider === 'dida') return false;
  if (!connection?.enabled || !connection.canWrite) return false;
  if (!connection.calendars.some((calendar) => calendar.id === calendarId && calendar.writable)) return false;
  return !requireSelected || connection.selectedIds.includes(calendarId);
}

/** A block written with one account is not written again with another. */
export function checkBlockAccount(remoteAccount: unknown, connection: Connection | undefined): void {
  const written = normalizedAccount(remoteAccount);
  if (written !== null && !sameAccount(written, normalizedAccount(connection?.account))) {
    throw new CalendarPolicyError('account_changed');
  }
}

/** The connection still has the account the write began with and may write the calendar. */
export function checkWriteConnection(
  provider: string,
  calendarId: string,
  connection: Connection | undefined,
  accountAtStart?: string | null,
): void {
  if (accountAtStart !== undefined && !sameAccount(accountAtStart, normalizedAccount(connection?.account))) {
    throw new CalendarPolicyError('connection_changed');
  }
  if (!canWriteCalendar(provider, connection, calendarId)) throw new CalendarPolicyError('readonly');
}
