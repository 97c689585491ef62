// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import {
  createVaultMedia,
  NativeVaultClient,
  NOTE_IMAGE_EXISTS,
  NOTE_IMAGE_UNSUPPORTED,
  UnavailableVaultClient,
  type VaultClient,
  type VaultTransport,
} from './vaultClient';
import {
  parseVaultFileRef,
  pastedImageName,
  resolveVaultLink,
  validateVaultPath,
  vaultAttachmentPath,
  vaultFileRef,
  VAULT_TEXTS,
} from './vaultPaths';

describe('vault paths', () => {
  it.each([
    ['', false],
    ['/abs.md', false],
    ['a\\b.md', false],
    ['a//b.md', false],
    ['.obsidian/app.json', false],
    ['x/../y.md', false],
    ['node_modules/a.md', false],
    ['a/b/Note.MD', true],
    ['.md', false],
    ['pic.png', false],
  ])('%s is a note path: %s', (path, ok) => {
    const attempt = () => validateVaultPath(path, true);
    if (ok) expect(attempt()).toEqual(path.split('/'));
    else expect(attempt).toThrow(VAULT_TEXTS.invalidPath);
  });

  const media = ['Media/A.PNG', 'a.png', 'deep/x/a.png', 'notes/img/cat.jpg', 'cat.jpg'];
  it.each([
    ['img/cat.jpg', 'notes/n.md', 'notes/img/cat.jpg'],
    ['/cat.jpg', 'notes/n.md', 'cat.jpg'],
    ['A.png', 'n.md', 'a.png'],
    ['../cat.jpg', 'notes/n.md', 'cat.jpg'],
    ['../../cat.jpg', 'n.md', 'cat.jpg'],
    ['none.gif', 'n.md', null],
  ])('%s from %s is %s', (target, from, path) => {
    expect(resolveVaultLink(target, from, media)).toBe(path);
  });

  it.each([
    [null, 'a/n.md', 'x.png', 'x.png'],
    ['/', 'a/n.md', 'x.png', 'x.png'],
    ['./', 'a/n.md', 'x.png', 'a/x.png'],
    ['./att', 'a/n.md', 'x.png', 'a/att/x.png'],
    [' Attachments ', 'a/n.md', 'x.png', 'Attachments/x.png'],
    ['..', 'n.md', 'x.png', 'x.png'],
  ])('attachment folder %s for %s', (setting, note, name, path) => {
    expect(vaultAttachmentPath(setting, note, name)).toBe(path);
  });

  it('names a pasted image by the local time and round-trips file references', () => {
    expect(pastedImageName(new Date(2025, 2, 7, 9, 5, 1), 'png')).toBe('Pasted image 20250307090501.png');
    const ref = { workspaceId: 'w:1', fromPath: 'a b/n.md', ref: 'x%.png' };
    expect(parseVaultFileRef(vaultFileRef(ref))).toEqual(ref);
    expect(parseVaultFileRef('vault-file:a:b')).toBeNull();
    expect(parseVaultFileRef('vault-file:%E0:b:c')).toBeNull();
  });
});

function transport() {
  const calls: [string, unknown][] = [];
  const t: VaultTransport = {
    invoke: vi.fn((command: string, args: Record<string, unknown>) => {
      calls.push([command, args]);
      return Promise.resolve([]);
    }),
    invokeBytes: vi.fn(() => Promise.resolve(new ArrayBuffer(1))),
    invokeRaw: vi.fn((command: string, _body: Uint8Array, headers: Record<string, string>) => {
      calls.push([command, headers]);
      return Promise.resolve({ status: 'exists' });
    }),
  };
  return { t, calls };
}

describe('the desktop client', () => {
  it('refuses browser roots before calling the core', async () => {
    const { t, calls } = transport();
    const client = new NativeVaultClient(t);
    await expect(client.list('web-vault:abc/Notes')).rejects.toThrow(VAULT_TEXTS.otherDevice);
    await expect(client.readImage('web-vault:abc/Notes', 'a.png')).rejects.toThrow(VAULT_TEXTS.otherDevice);
    expect(calls).toEqual([]);
  });

  it('sends the commands with their argument keys and the raw save with encoded headers', async () => {
    const { t, calls } = transport();
    const client = new NativeVaultClient(t);
    await client.write('/v', 'a.md', 'x');
    await client.rename('/v', 'a.md', 'b.md', 'h');
    await client.saveMedia('/v w', 'é/a.png', new Uint8Array([1]));
    expect(calls).toEqual([
      ['obsidian_vault_write', { root: '/v', path: 'a.md', content: 'x', expectedHash: null }],
      ['obsidian_vault_rename', { root: '/v', from: 'a.md', to: 'b.md', expectedHash: 'h' }],
      ['obsidian_vault_save_media', { 'x-vault-root': '%2Fv%20w', 'x-vault-path': '%C3%A9%2Fa.png' }],
    ]);
    expect(await client.mediaUrl('/v', 'a b.mp4')).toBe('vault-file://localhost/%252Fv%2Fa%20b.mp4');
  });

  it('the refusing client rejects every operation with its text', async () => {
    const client = new UnavailableVaultClient(VAULT_TEXTS.noBrowserAccess);
    expect(client.available).toBe(false);
    await expect(client.folders('/v')).rejects.toThrow(VAULT_TEXTS.noBrowserAccess);
  });
});

function fakeClient(existing: string[]) {
  const files = new Set(existing);
  const media = vi.fn(() => Promise.resolve([...files]));
  const client = {
    media,
    settings: () =>
      Promise.resolve({ attachmentFolderPath: 'Attachments', newFileLocation: null, newFileFolderPath: null }),
    saveMedia: vi.fn((_root: string, path: string) => {
      if (files.has(path)) return Promise.resolve({ status: 'exists' as const });
      files.add(path);
      return Promise.resolve({ status: 'written' as const, hash: 'h', size: 1, modifiedMs: 1 });
    }),
    readImage: vi.fn(() => Promise.resolve(new Uint8Array([1, 2]).buffer)),
    mediaUrl: (_root: string, path: string) => Promise.resolve(`url:${path}`),
  } as unknown as VaultClient;
  return { client, files, media };
}

describe('vault media in notes', () => {
  const lookup = { rootOf: (id: string) => (id === 'w' ? '/v' : undefined) };
  const file = (name: string, type = '') => new File([new Uint8Array([1])], name, { type });

  it('saves photo 3.png when three names are taken, and a pasted image by its time', async () => {
    const { client, files } = fakeClient([
      'Attachments/photo.png',
      'Attachments/photo 1.png',
      'Attachments/photo 2.png',
    ]);
    const media = createVaultMedia(client, lookup, { clock: () => new Date(2025, 2, 7, 9, 5, 1) });
    expect(await media.saveVaultAttachments('w', 'n.md', [file('photo.png'), file('image.png', 'image/png')])).toEqual([
      '![[photo 3.png]]',
      '![[Pasted image 20250307090501.png]]',
    ]);
    expect(files.has('Attachments/photo 3.png')).toBe(true);
  });

  it('fails on fifty taken names and on an unsupported type', async () => {
    const taken = ['Attachments/a.png', ...Array.from({ length: 49 }, (_, n) => `Attachments/a ${n + 1}.png`)];
    const media = createVaultMedia(fakeClient(taken).client, lookup);
    await expect(media.saveVaultAttachments('w', 'n.md', [file('a.png')])).rejects.toThrow(NOTE_IMAGE_EXISTS);
    await expect(media.saveVaultAttachments('w', 'n.md', [file('x.zip')])).rejects.toThrow(NOTE_IMAGE_UNSUPPORTED);
  });

  it('embeds the full path when another file has the same name', async () => {
    const media = createVaultMedia(fakeClient(['Media/A.PNG']).client, lookup);
    expect(await media.saveVaultAttachments('w', 'n.md', [file('a.png')])).toEqual(['![[Attachments/a.png]]']);
  });

  it('finds an image added within the cache time through a refreshed list, and shares one resolution', async () => {
    const { client, files, media: listing } = fakeClient([]);
    let clock = 0;
    const media = createVaultMedia(client, lookup, { now: () => clock, objectUrl: () => 'blob:1' });
    await media.cachedVaultMedia('/v');
    files.add('pics/new.png');
    clock = 1000;
    const ref = vaultFileRef({ workspaceId: 'w', fromPath: 'n.md', ref: 'new.png' });
    const [a, b] = await Promise.all([media.resolveVaultImage(ref), media.resolveVaultImage(ref)]);
    expect([a, b]).toEqual(['blob:1', 'blob:1']);
    expect(listing).toHaveBeenCalledTimes(2);
    await expect(
      media.resolveVaultImage(vaultFileRef({ workspaceId: 'other', fromPath: '', ref: 'x.png' })),
    ).rejects.toThrow('NOTE_IMAGE_MISSING');
    expect(await media.resolveVaultEmbed('w', 'n.md', 'nothing.mp4')).toBeNull();
    expect(await media.resolveVaultEmbed('w', 'n.md', 'new.png')).toEqual({
      path: 'pics/new.png',
      url: 'url:pics/new.png',
    });
  });
});
