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

/**
 * The scopes the dialog offers and the one chosen first. A new repeat rule
 * belongs to a series, never to one occurrence: "this" goes and "all" is
 * chosen (an assistant's request, limited to "this", is then left with none).
 */
export function scopeOffer(scopes: readonly Scope[], repeatChanged: boolean): { scopes: Scope[]; initial: Scope } {
  if (!repeatChanged) return { scopes: [...scopes], initial: 'this' };
  return { scopes: scopes.filter((scope) => scope !== 'this'), initial: 'all' };
}

/**
 * The start of the dialog's "Notify participants" switch, or undefined where
 * it is not shown: only Google sends invitations for us, only an edit whose
 * event has participants has anyone to tell, and an assistant never does.
 */
export function notifyOffer(edit: {
  provider: string;
  attendees: readonly unknown[] | undefined;
  sendUpdates: boolean | undefined;
  assistant: boolean;
}): boolean | undefined {
  if (edit.provider !== 'google' || edit.assistant || !edit.attendees?.length) return undefined;
  return edit.sendUpdates === true;
}
