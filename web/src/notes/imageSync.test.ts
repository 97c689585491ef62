// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { createImageSync, readSyncMemory, workspaceImageIds, writeSyncMemory, type SyncMemory } from './imageSync';

const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

function setup(
  fields: {
    owner?: string;
    referenced?: string[];
    cloudHas?: Set<string>;
    upload?: (id: string) => Promise<number>;
  } = {},
) {
  const calls = { missing: [] as string[][], upload: [] as string[], download: [] as string[] };
  const memories = new Map<string, SyncMemory>();
  let clock = 1_000_000_000;
  let owner = fields.owner ?? 'account:x';
  const sync = createImageSync({
    owner: () => owner,
    available: () => true,
    referenced: () => fields.referenced ?? [],
    missing: async (ids) => {
      calls.missing.push(ids);
      return { status: 200, missing: ids.filter((i) => !fields.cloudHas?.has(i)) };
    },
    upload: async (_owner, i) => {
      calls.upload.push(i);
      return fields.upload ? fields.upload(i) : 201;
    },
    download: async (_owner, i) => {
      calls.download.push(i);
      return 404;
    },
    memory: {
      read: (o) => memories.get(o) ?? { confirmed: {}, refused: {} },
      write: (o, m) => memories.set(o, m),
    },
    now: () => clock,
  });
  return {
    sync,
    calls,
    memories,
    advance: (ms: number) => (clock += ms),
    setOwner: (o: string) => (owner = o),
  };
}

describe('image sync', () => {
  it('does nothing for the local owner', async () => {
    const s = setup({ owner: 'local', referenced: [id(1)] });
    expect(await s.sync.fetchRemote(id(1))).toBe('unavailable');
    await s.sync.sync(true);
    expect(s.calls).toEqual({ missing: [], upload: [], download: [] });
  });

  it('asks about 1,200 ids in batches of 500, 500 and 200 and uploads what the cloud lacks', async () => {
    const referenced = Array.from({ length: 1200 }, (_, i) => id(i));
    const s = setup({ referenced, cloudHas: new Set(referenced.slice(2)) });
    const result = await s.sync.sync();
    expect(s.calls.missing.map((batch) => batch.length)).toEqual([500, 500, 200]);
    expect(s.calls.upload).toEqual([id(0), id(1)]);
    expect(result).toMatchObject({ uploaded: 2, confirmed: 1198 });
    expect(Object.keys(s.memories.get('account:x')!.confirmed)).toHaveLength(1200);
  });

  it('shares a run, throttles unforced runs for 30 s and remembers answers for a day', async () => {
    const s = setup({ referenced: [id(1), id(2)], upload: async (i) => (i === id(2) ? 409 : 201) });
    const first = s.sync.sync();
    expect(s.sync.sync(true)).toBe(first);
    await first;
    s.advance(10_000);
    await s.sync.sync();
    expect(s.calls.missing).toHaveLength(1);
    s.advance(30_000);
    await s.sync.sync();
    expect(s.calls.missing).toHaveLength(1); // both answered within the day: nothing to ask
    expect(s.memories.get('account:x')!.refused).toHaveProperty(id(2));
    s.advance(86_400_000);
    await s.sync.sync();
    expect(s.calls.upload).toEqual([id(1), id(2), id(1), id(2)]);
  });

  it('pauses an hour after a quota failure and skips images not stored here', async () => {
    const s = setup({
      referenced: [id(1), id(2), id(3)],
      upload: async (i) => {
        if (i === id(1)) throw new Error('NOTE_IMAGE_MISSING');
        if (i === id(2)) throw new Error('ATTACHMENT_QUOTA_EXCEEDED');
        return 201;
      },
    });
    await s.sync.sync();
    expect(s.calls.upload).toEqual([id(1), id(2)]);
    expect(s.memories.get('account:x')!.quotaExceededAt).toBeDefined();
    s.advance(3_599_000);
    await s.sync.sync(true);
    expect(s.calls.missing).toHaveLength(1);
    s.advance(2_000);
    await s.sync.sync(true);
    expect(s.calls.missing).toHaveLength(2);
  });

  it('asks again about entries dated in the future', async () => {
    const s = setup({ referenced: [id(1)] });
    s.memories.set('account:x', { confirmed: { [id(1)]: 9_999_999_999_999 }, refused: {} });
    await s.sync.sync();
    expect(s.calls.missing).toEqual([[id(1)]]);
  });

  it('does not write the findings under an owner that changed during the run', async () => {
    const s = setup({ referenced: [id(1), id(2)] });
    const origin = s.sync.sync();
    s.setOwner('account:y');
    await origin;
    expect(s.memories.has('account:x')).toBe(false);
    expect(s.memories.has('account:y')).toBe(false);
  });

  it('reads a malformed record as empty and drops the older key when writing', () => {
    localStorage.setItem('zarp:image-sync:o', '{"confirmed":{"a":1,"b":"x"},"refused":[],"quotaExceededAt":"no"}');
    expect(readSyncMemory(localStorage, 'o')).toEqual({ confirmed: { a: 1 }, refused: {} });
    localStorage.setItem('zarp:image-sync:p', 'not json');
    expect(readSyncMemory(localStorage, 'p')).toEqual({ confirmed: {}, refused: {} });
    localStorage.setItem('zarp:synced-images:o', '[]');
    writeSyncMemory(localStorage, 'o', { confirmed: {}, refused: {} });
    expect(localStorage.getItem('zarp:synced-images:o')).toBeNull();
  });

  it('finds the ids the workspace refers to, in collection order', () => {
    expect(
      workspaceImageIds({
        tasks: [{ notes: `zarp-image:${id(2)}` }],
        notes: [{ body: `![](zarp-image:${id(1)})` }],
        unrelated: `zarp-image:${id(3)}`,
      }),
    ).toEqual([id(1), id(2)]);
  });
});
