// A provider event that a shown block stands for is not drawn twice: the
// block (bound to it, or where it was moved from) hides the provider's copy,
// and the event a block is leaving for another calendar stays hidden until
// its delete has gone through.
import { sameAccount } from '../client';
import type { AccountStamp, ExternalEvent } from '../types';
import { undeletedHistory, type TimeBlock } from './timeBlock';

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
  const leaving = blocks.flatMap((block) => undeletedHistory(block).map((entry) => ({ ...entry, blockId: block.id })));
  if (bound.length === 0 && leaving.length === 0) return events as ExternalEvent[];
  return events.filter(
    (event) =>
      !leaving.some(
        (entry) =>
          entry.provider === event.provider &&
          entry.calendarId === event.calendarId &&
          ((!!entry.eventId && entry.eventId === event.eventId) || event.zarpBlockId === entry.blockId),
      ) &&
      !bound.some(
        (block) =>
          block.calendarProvider === event.provider &&
          block.calendarId === event.calendarId &&
          ((!!block.remoteEventId && block.remoteEventId === event.eventId) || event.zarpBlockId === block.id) &&
          (block.date === event.date || (block.remoteMoveFrom ?? []).some((from) => from.date === event.date)),
      ),
  );
}
