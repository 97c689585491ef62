// A provider event that a shown block stands for is not drawn twice: the
// block (bound to it, or where it was moved from) hides the provider's copy.
import { sameAccount } from '../client';
import type { AccountStamp, ExternalEvent } from '../types';
import type { TimeBlock } from './timeBlock';

export function visibleExternalEvents(
  events: readonly ExternalEvent[],
  blocks: readonly TimeBlock[],
  accounts: Partial<AccountStamp>,
): ExternalEvent[] {
  const bound = blocks.filter(
    (block) =>
      block.calendarProvider &&
      block.calendarId &&
      (block.remoteAccount == null ||
        sameAccount(block.remoteAccount, accounts[block.calendarProvider as keyof AccountStamp] ?? null)),
  );
  if (bound.length === 0) return events as ExternalEvent[];
  return events.filter(
    (event) =>
      !bound.some(
        (block) =>
          block.calendarProvider === event.provider &&
          block.calendarId === event.calendarId &&
          ((!!block.remoteEventId && block.remoteEventId === event.eventId) || event.zarpBlockId === block.id) &&
          (block.date === event.date || (block.remoteMoveFrom ?? []).some((from) => from.date === event.date)),
      ),
  );
}
