// The one road of every calendar save and delete of the front end: read-only
// providers refused, the document stored first, an audited write checked
// against its suggestion before and after, and the command run as a
// calendar mutation so that overlapping reads are discarded.
import { AuditRequestError, type AuditCapture, type CalendarAuditGuard } from '../../agent/calendarAudit';
import type { CalendarGuard } from '../../workspace/calendarGuard';
import {
  normalizedAccount,
  type AuditArgs,
  type CalendarClient,
  type CalendarEventInput,
  type RecurringChange,
} from '../client';
import type { Connection, RemoteEvent } from '../types';
import { blockWriteText, CalendarPolicyError } from './writeErrors';

const AUDIT_ATTEMPTS = 3;

export interface EventWriteDeps {
  client: Pick<CalendarClient, 'save' | 'remove'>;
  guard: Pick<CalendarGuard, 'write'>;
  audit: CalendarAuditGuard;
  /** Stores the workspace document; in the desktop program only. */
  persist: () => Promise<void>;
  translate: (error: unknown) => string;
}

export interface DeleteTarget {
  provider: string;
  calendarId: string;
  eventId: string;
}

const sameBlocks = (a: unknown[], b: unknown[]) => JSON.stringify(a) === JSON.stringify(b);

export function createEventWrites(deps: EventWriteDeps) {
  /** Runs the checks, then the command; an audited write sends only when its blocks held still. */
  async function dispatch<T>(
    provider: string,
    calendarId: string,
    auditId: string | undefined,
    capture: AuditCapture | null,
    check: (() => void) | undefined,
    send: (audit: AuditArgs) => Promise<T>,
  ): Promise<T> {
    if (provider === 'caldav' || provider === 'dida') throw new CalendarPolicyError('readonly');
    if (!auditId || !capture) {
      await deps.persist();
      check?.();
      // An audit without blocks to hold (a provider event's) still travels with its command.
      return deps.guard.write(provider, calendarId, () => send(auditId ? { auditId } : {}));
    }
    for (let attempt = 0; attempt < AUDIT_ATTEMPTS; attempt++) {
      const expectedBlocks = capture.blocks();
      await deps.persist();
      capture.check();
      check?.();
      if (!sameBlocks(expectedBlocks, capture.blocks())) continue;
      const result = await deps.guard.write(provider, calendarId, () => send({ auditId, expectedBlocks }));
      try {
        capture.check();
      } catch (error) {
        const code = error instanceof AuditRequestError ? error.code : 'PROPOSAL_CONFLICT';
        const title = error instanceof AuditRequestError ? error.title : undefined;
        throw new AuditRequestError(code, title, deps.translate(error));
      }
      return result;
    }
    throw new Error(blockWriteText('content_changed'));
  }

  return {
    saveCalendarEvent(
      input: CalendarEventInput & { auditId?: string },
      check?: () => void,
      connection?: Connection,
    ): Promise<RemoteEvent> {
      const { auditId, ...event } = input;
      const capture =
        auditId && event.zarpBlockId
          ? deps.audit.capture({ kind: 'save', auditId, blockIds: [event.zarpBlockId] })
          : null;
      if (capture) capture.check();
      const account = normalizedAccount(connection?.account);
      return dispatch(event.provider, event.calendarId, auditId, capture, check, (audit) =>
        deps.client.save(event, account, audit),
      );
    },
    deleteCalendarEvent(
      target: DeleteTarget,
      recurrence: RecurringChange | undefined,
      auditId: string | undefined,
      check?: () => void,
      connection?: Connection,
      blockIds: readonly string[] = [],
    ): Promise<null> {
      const capture = auditId ? deps.audit.capture({ kind: 'delete', auditId, blockIds }) : null;
      if (capture) capture.check();
      const account = normalizedAccount(connection?.account);
      return dispatch(target.provider, target.calendarId, auditId, capture, check, (audit) =>
        deps.client.remove(target, recurrence, account, audit),
      );
    },
  };
}

export type EventWrites = ReturnType<typeof createEventWrites>;
