// An assistant's change to a provider event is written only while the event
// is still the one the user confirmed: the confirmed proposal keeps the event
// as it saw it, and the write checks it against what the provider last
// answered, right before sending. Our own not-yet-confirmed edits (the write
// overlay) do not count as changes: the raw provider events are compared.
import { AuditRequestError, type AuditCode } from '../../agent/calendarAudit';
import type { RemoteEvent } from '../types';

export { AuditRequestError };
export type AuditErrorCode = AuditCode;

/** The provider event as the confirmed proposal saw it. */
export interface EventBaseline {
  provider: string;
  calendarId: string;
  eventId: string;
  title: string;
  start: string;
  end: string;
  allDay: boolean;
  etag?: string;
}

/** An assistant's write: its audit identifier and the event it was confirmed against. */
export interface ProviderEventAudit {
  auditId: string;
  baseline: EventBaseline;
  /** The event as read from its calendar for this write, for an event the views have not loaded. */
  fresh?: readonly RemoteEvent[];
}

const instantsEqual = (a: string, b: string, allDay: boolean) =>
  allDay ? a === b : a === b || (Date.parse(a) === Date.parse(b) && !Number.isNaN(Date.parse(a)));

/** Whether the provider event still is the one the proposal was confirmed against. */
export function changedSinceBaseline(baseline: EventBaseline, event: RemoteEvent): boolean {
  if (baseline.etag !== undefined && event.etag !== undefined) return baseline.etag !== event.etag;
  return (
    event.title !== baseline.title ||
    event.allDay !== baseline.allDay ||
    !instantsEqual(event.start, baseline.start, baseline.allDay) ||
    !instantsEqual(event.end, baseline.end, baseline.allDay)
  );
}

/**
 * Captures an audited edit or delete; the returned check throws an
 * `AuditRequestError` once the event is gone or changed since the proposal.
 */
export function captureEventAudit(
  kind: 'edit' | 'delete',
  audit: ProviderEventAudit,
  providerEvents: () => readonly RemoteEvent[],
): () => void {
  const { baseline } = audit;
  return () => {
    const event = providerEvents().find(
      (e) =>
        e.provider === baseline.provider &&
        e.calendarId === baseline.calendarId &&
        (e.eventId ?? '') === baseline.eventId,
    );
    if (!event) throw new AuditRequestError(kind === 'edit' ? 'EDIT_MISSING' : 'DELETE_MISSING');
    if (changedSinceBaseline(baseline, event)) throw new AuditRequestError('PROPOSAL_CONFLICT', baseline.title);
  };
}
