import { describe, expect, it } from 'vitest';
import { googleEvent } from '../calendar/blocks/testing';
import { emptyConnection, type Connection, type Provider, type RemoteEvent } from '../calendar/types';
import type { Block } from '../workspace/records';
import { LinkChangedError, readLinkedBlocks } from './linkedBlocks';

const linked = (n: number, over: Partial<Block> = {}): Block => ({
  id: `b${n}`,
  title: `Event ${n}`,
  date: '2026-05-05',
  startMin: 540,
  endMin: 570,
  category: 'meeting',
  status: 'confirmed',
  calendarProvider: 'google',
  calendarId: 'work',
  remoteEventId: `e${n}`,
  ...over,
});

const remoteOf = (n: number, over: Partial<RemoteEvent> = {}) =>
  googleEvent({ id: `google:work:e${n}`, eventId: `e${n}`, title: `Event ${n}`, ...over });

function connections(googleEnabled = true): Record<Provider, Connection> {
  const all = Object.fromEntries(
    ['apple', 'google', 'outlook', 'caldav', 'dida'].map((p) => [p, emptyConnection()]),
  ) as Record<Provider, Connection>;
  all.google = { ...emptyConnection(), enabled: googleEnabled, account: 'me@example.com' };
  return all;
}

/** Answers calendar_get_event from `events`, counting how many reads run at once. */
function reader(events: Map<string, RemoteEvent | null>) {
  let open = 0;
  const stats = { most: 0, reads: [] as Record<string, unknown>[] };
  const call = async <T>(command: string, args: Record<string, unknown> = {}): Promise<T> => {
    expect(command).toBe('calendar_get_event');
    stats.reads.push(args);
    open++;
    stats.most = Math.max(stats.most, open);
    await new Promise((resolve) => setTimeout(resolve, 5));
    open--;
    return (events.get(String(args.eventId)) ?? null) as T;
  };
  return { call, stats };
}

const read = (blocks: Block[], events: Map<string, RemoteEvent | null>, googleEnabled = true) => {
  const { call, stats } = reader(events);
  const done = readLinkedBlocks({ call, blocks, zone: 'UTC', locale: 'zh', connections: connections(googleEnabled) });
  return { done, stats };
};

describe('the remote copies of linked blocks', () => {
  it('reads each linked block four at a time and passes when they agree', async () => {
    const blocks = Array.from({ length: 9 }, (_, i) => linked(i));
    const events = new Map(blocks.map((_, i) => [`e${i}`, remoteOf(i)] as const));
    const { done, stats } = read([...blocks, { ...linked(99), calendarProvider: undefined }], events);
    const result = await done;
    expect(stats.reads).toHaveLength(9);
    expect(stats.most).toBe(4);
    expect(stats.reads[0]).toEqual({
      provider: 'google',
      calendarId: 'work',
      eventId: 'e0',
      expectedAccount: 'me@example.com',
    });
    expect(result.linkedReadScope).toHaveLength(9);
    expect(result.unverifiedLinkedSources).toEqual([]);
  });

  it.each([
    ['its event was renamed', remoteOf(1, { title: 'Renamed' })],
    ['its event moved', remoteOf(1, { start: '2026-05-05T10:00:00Z', end: '2026-05-05T10:30:00Z' })],
    ['its event is gone', null],
  ])('stops the turn with the link text when %s', async (_name, event) => {
    const { done } = read([linked(1)], new Map([['e1', event]]));
    await expect(done).rejects.toThrow(LinkChangedError);
    await expect(read([linked(1)], new Map([['e1', event]])).done).rejects.toThrow(
      '日程的来源或关联已在保存期间变化，请检查当前日程后重试。',
    );
  });

  it('leaves the blocks of a disconnected calendar unchecked and names their provider', async () => {
    const { done, stats } = read([linked(1)], new Map(), false);
    expect(await done).toEqual({ linkedReadScope: [], unverifiedLinkedSources: ['google'] });
    expect(stats.reads).toEqual([]);
  });
});
