// Confirming a proposal that changes outside calendar events. The events are
// written first, each through the calendar's audited write under the
// proposal's id while the proposal and its operation are "applying" (what the
// core's write check asks of the stored document), each checked against the
// event as the turn read it; then the local rest is confirmed. An event
// already written stays written on a retry, so a failed proposal can be
// confirmed again without writing it twice.
import { AuditRequestError } from '../agent/calendarAudit';
import {
  OPERATION_APPLIED,
  beginOperationWrites,
  proposalOperation,
  setOperationStatus,
} from '../agent/proposalOperation';
import { normalizedAccount } from '../calendar/client';
import type { EventBaseline, ProviderEventAudit } from '../calendar/audit/providerEventAudit';
import type { EventChanges } from '../calendar/controller';
import type { ExternalEvent, RemoteEvent } from '../calendar/types';
import { isPlainObject, type Proposal } from '../workspace/records';
import type { WorkspaceStore } from '../workspace/store';
import {
  CALENDAR_WRITE_UNAVAILABLE,
  confirmProposal,
  failureCode,
  localOutcome,
  remoteTargetsOf,
  setProposal,
  type BlockUpdate,
} from './proposals';

/** The calendar's audited event writes (the calendar controller's). */
export interface CalendarWriter {
  /** The event as its calendar has it now; null when it is gone. */
  read(event: ExternalEvent): Promise<RemoteEvent | null>;
  /** Saves the changes; false when nothing was written (the person closed the series dialog). */
  write(event: ExternalEvent, changes: EventChanges, audit: ProviderEventAudit): Promise<boolean>;
  remove(event: ExternalEvent, audit: ProviderEventAudit): Promise<void>;
  /** The connections' accounts by provider: what the proposal records it was written for. */
  accounts(): Record<string, string | null>;
}

export const WRITE_CANCELLED = 'CALENDAR_WRITE_CANCELLED';

const baselineOf = (event: ExternalEvent): EventBaseline => ({
  provider: event.provider,
  calendarId: event.calendarId,
  eventId: event.eventId ?? '',
  title: event.title,
  start: event.eventStartValue,
  end: event.eventEndValue,
  allDay: event.allDay,
  ...(event.etag !== undefined ? { etag: event.etag } : {}),
});

/** An edit as the calendar takes it: only the fields the proposal sets. */
function changesOf(update: BlockUpdate): EventChanges {
  const changes: EventChanges = {};
  if (update.title !== undefined) changes.title = update.title;
  if (update.date !== undefined) changes.date = update.date;
  if (update.endDate !== undefined) changes.endDate = update.endDate;
  if (update.startMin !== undefined) changes.startMin = update.startMin;
  if (update.endMin !== undefined) changes.endMin = update.endMin;
  return changes;
}

const writtenOf = (proposal: Proposal): string[] =>
  Array.isArray(proposal.remoteWritten) ? proposal.remoteWritten.filter((id) => typeof id === 'string') : [];

/**
 * Confirms the proposal: through `confirmProposal` when it changes no outside
 * event, else writing the events first. Returns the failure code or text,
 * which also stays on the proposal, or nothing once everything is written.
 */
export async function confirmWithCalendar(
  store: WorkspaceStore,
  id: string,
  today: string,
  writer: CalendarWriter | undefined,
): Promise<string | undefined> {
  const proposal = store.getState().proposals[id];
  if (!proposal || proposal.status !== 'pending') return undefined;
  const targets = remoteTargetsOf(proposal);
  if (Object.keys(targets).length === 0) return confirmProposal(store, id, today);
  const fail = (error: unknown) => {
    const code = failureCode(error);
    setProposal(store, id, { status: 'pending', error: code });
    if (proposalOperation(store, id)) setOperationStatus(store, id, OPERATION_APPLIED);
    return code;
  };
  if (!writer) return fail(new Error(CALENDAR_WRITE_UNAVAILABLE));
  try {
    // The local rest must be confirmable before any calendar is written.
    localOutcome(store, proposal, today);
  } catch (error) {
    return fail(error);
  }
  const accounts = writer.accounts();
  setProposal(store, id, {
    status: 'applying',
    error: undefined,
    calendarAccounts: Object.fromEntries(
      [...new Set(Object.values(targets).map((event) => event.provider))].map((provider) => [
        provider,
        normalizedAccount(accounts[provider]),
      ]),
    ),
  });
  beginOperationWrites(store, id, id);
  const updates = new Map(
    (Array.isArray(proposal.updates) ? proposal.updates.filter(isPlainObject) : []).map(
      (update) => [update.id as string, update as unknown as BlockUpdate] as const,
    ),
  );
  try {
    for (const [itemId, event] of Object.entries(targets)) {
      if (writtenOf(store.getState().proposals[id]).includes(itemId)) continue;
      const update = updates.get(itemId);
      const fresh = await writer.read(event);
      if (!fresh) throw new AuditRequestError(update ? 'EDIT_MISSING' : 'DELETE_MISSING');
      const audit: ProviderEventAudit = { auditId: id, baseline: baselineOf(event), fresh: [fresh] };
      if (update) {
        if (!(await writer.write(event, changesOf(update), audit))) throw new Error(WRITE_CANCELLED);
      } else {
        await writer.remove(event, audit);
      }
      const current = store.getState().proposals[id];
      setProposal(store, id, { remoteWritten: [...writtenOf(current), itemId] });
    }
  } catch (error) {
    return fail(error);
  }
  const failed = confirmProposal(store, id, today, { afterCalendarWrites: true });
  setOperationStatus(store, id, OPERATION_APPLIED, failed);
  return failed;
}
