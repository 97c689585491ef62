import { describe, expect, it, vi } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import { createPageImageSync, MISSING_ROUTE } from './pageImages';

const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

function memoryStorage(): Storage {
  const map = new Map<string, string>();
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (k) => map.get(k) ?? null,
    key: (i) => [...map.keys()][i] ?? null,
    removeItem: (k) => void map.delete(k),
    setItem: (k, v) => void map.set(k, v),
  };
}

/** A cloud that holds some images and accepts uploads of the rest. */
function memoryCloud(held: Set<string>) {
  const asked: string[][] = [];
  const request = vi.fn((_owner: string, method: string, path: string, body?: unknown) => {
    expect([method, path]).toEqual(['POST', MISSING_ROUTE]);
    const ids = (body as { ids: string[] }).ids;
    asked.push(ids);
    return Promise.resolve({ status: 200, body: { missing: ids.filter((i) => !held.has(i)) } });
  });
  const invoke = vi.fn((command: string, args: Record<string, unknown>) => {
    if (command === 'cloud_attachment_upload') {
      held.add(args.id as string);
      return Promise.resolve(201);
    }
    return Promise.resolve(held.has(args.id as string) ? 200 : 404);
  });
  return { asked, request, invoke };
}

function workspace(owner: string | null, count: number) {
  const body = Array.from({ length: count }, (_, n) => `![](zarp-image:${id(n)})`).join('\n');
  return createWorkspaceStore({ ...defaultWorkspaceState(), owner, notes: [{ id: 'n', title: 'T', body }] });
}

describe('the page image sync', () => {
  it('leaves the local workspace alone', async () => {
    const cloud = memoryCloud(new Set());
    const sync = createPageImageSync({ store: workspace(null, 3), desktop: true, ...cloud, storage: memoryStorage() });
    await sync.sync(true);
    expect(await sync.fetchRemote(id(0))).toBe('unavailable');
    expect(cloud.request).not.toHaveBeenCalled();
    expect(cloud.invoke).not.toHaveBeenCalled();
  });

  it('asks about 1,200 images in 500, 500 and 200, uploads what the cloud lacks and remembers it', async () => {
    const held = new Set(Array.from({ length: 1000 }, (_, n) => id(n)));
    const cloud = memoryCloud(held);
    const storage = memoryStorage();
    const owner = `account:${'a'.repeat(64)}`;
    let now = 1_000_000;
    const services = { store: workspace(owner, 1200), desktop: true, ...cloud, storage, now: () => now };
    const result = await createPageImageSync(services).sync();
    expect(cloud.asked.map((batch) => batch.length)).toEqual([500, 500, 200]);
    expect(result).toMatchObject({ uploaded: 200, confirmed: 1000 });
    const memory = JSON.parse(storage.getItem(`zarp:image-sync:${owner}`)!) as { confirmed: object };
    expect(Object.keys(memory.confirmed)).toHaveLength(1200);
    // A new page in the same day asks nothing again.
    now += 60_000;
    cloud.asked.length = 0;
    await createPageImageSync(services).sync();
    expect(cloud.asked).toEqual([]);
    expect(await createPageImageSync(services).fetchRemote(id(5))).toBe('stored');
    expect(await createPageImageSync(services).fetchRemote('00000000-0000-4000-8000-999999999999')).toBe('pending');
  });

  it('a browser without a cloud client ends the run quietly', async () => {
    const cloud = memoryCloud(new Set());
    const owner = `account:${'b'.repeat(64)}`;
    const sync = createPageImageSync({
      store: workspace(owner, 2),
      desktop: false,
      ...cloud,
      storage: memoryStorage(),
      browserStorage: () => true,
    });
    await expect(sync.sync(true)).resolves.toMatchObject({ uploaded: 0 });
    expect(await sync.fetchRemote(id(0))).toBe('unavailable');
  });
});
