// The recurrence a series change sends for the scope chosen in the dialog.
import type { RecurringChange } from './client';
import { calendarText } from './texts';
import type { Scope } from './viewStore';

export interface SeriesMember {
  provider: string;
  recurringEventId?: string | null;
  eventId?: string | null;
  originalStartTime?: string | null;
}

/** Refused when the series is unknown, a non-Outlook occurrence lacks its start, or Outlook is asked for "following". */
export function seriesRecurrence(member: SeriesMember, scope: Scope): RecurringChange {
  const outlook = member.provider === 'outlook';
  const seriesId = member.recurringEventId ?? (outlook ? (member.eventId ?? '') : '');
  const originalStartTime = member.originalStartTime ?? '';
  if (seriesId === '' || (!outlook && originalStartTime === '') || (outlook && scope === 'following')) {
    throw new Error(calendarText('series_missing'));
  }
  return { scope, seriesId, originalStartTime };
}
