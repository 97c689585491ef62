// The remote copies of the turn's linked blocks: a confirmed block that
// stands for a calendar event is compared with that event as its calendar
// has it now, four reads at a time. A block whose event changed or went away
// meanwhile would have the model plan around a time that no longer holds, so
// the turn stops with the calendar write layer's link text instead.
import { createCalendarClient, normalizedAccount } from '../calendar/client';
import { writeErrorText } from '../calendar/blocks/writeErrors';
import { projectEvents } from '../calendar/projection';
import type { Connection, Provider, RemoteEvent } from '../calendar/types';
import type { Locale } from '../shell/i18n';
import type { Block } from '../workspace/records';

type Invoke = <T>(command: string, args?: Record<string, unknown>) => Promise<T>;

const PARALLEL_READS = 4;

export class LinkChangedError extends Error {
  constructor(locale: Locale) {
    super(writeErrorText('WORK_ERROR_SAVE_TARGET_CHANGED', {}, locale));
    this.name = 'LinkChangedError';
  }
}

export interface LinkedRead {
  linkedReadScope: { provider: string; calendarId: string; eventId: string }[];
  /** Providers of linked blocks whose connection is off: their blocks stand unchecked. */
  unverifiedLinkedSources: string[];
}

/** A confirmed block bound to a calendar event. */
export const isLinkedBlock = (block: Block) =>
  block.status === 'confirmed' && Boolean(block.calendarProvider) && Boolean(block.calendarId) && !!block.remoteEventId;

/** Whether the event as its calendar has it still shows what the block holds. */
function sameAsBlock(block: Block, event: RemoteEvent, zone: string): boolean {
  const shown = projectEvents([event], zone)[0];
  if (!shown) return false;
  return (
    shown.title === block.title &&
    shown.date === block.date &&
    shown.allDay === (block.allDay === true) &&
    (shown.allDay || (shown.startMin === block.startMin && shown.endMin === block.endMin))
  );
}

/**
 * Reads the remote copies of the linked blocks. Throws LinkChangedError for
 * the first block whose event changed or is gone; a failed read fails as the
 * read failure.
 */
export async function readLinkedBlocks(input: {
  call: Invoke;
  blocks: readonly Block[];
  zone: string;
  locale: Locale;
  connections: Record<Provider, Connection>;
}): Promise<LinkedRead> {
  const client = createCalendarClient(input.call);
  const unverified = new Set<string>();
  const toRead = input.blocks.filter(isLinkedBlock).filter((block) => {
    const connection = input.connections[block.calendarProvider as Provider];
    if (connection?.enabled) return true;
    unverified.add(block.calendarProvider as string);
    return false;
  });
  let next = 0;
  const worker = async () => {
    while (next < toRead.length) {
      const block = toRead[next++];
      const provider = block.calendarProvider as Provider;
      const account = normalizedAccount(input.connections[provider].account);
      const event = await client.get(provider, block.calendarId as string, block.remoteEventId as string, account);
      if (!event || !sameAsBlock(block, event, input.zone)) throw new LinkChangedError(input.locale);
    }
  };
  await Promise.all(Array.from({ length: Math.min(PARALLEL_READS, toRead.length) }, worker));
  return {
    linkedReadScope: toRead.map((block) => ({
      provider: block.calendarProvider as string,
      calendarId: block.calendarId as string,
      eventId: block.remoteEventId as string,
    })),
    unverifiedLinkedSources: [...unverified],
  };
}
