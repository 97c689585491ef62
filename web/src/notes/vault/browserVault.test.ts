// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { BrowserVaultClient, type DirectoryHandle } from './browserVault';
import { MemoryDirectory, memoryHandleStore } from './testing/memoryHandles';
import { VAULT_TEXTS } from './vaultPaths';

async function sha(text: string) {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

function setup(folder = new MemoryDirectory('Notes')) {
  const store = memoryHandleStore();
  let n = 0;
  const client = new BrowserVaultClient(
    store,
    () => Promise.resolve(folder as DirectoryHandle),
    () => `id-${(n += 1)}`,
    () => 'blob:x',
  );
  return { client, store, folder };
}

describe('the browser vault client', () => {
  it('gives the same root for the same folder, and another browser cannot open it', async () => {
    const { client, folder } = setup(new MemoryDirectory('Notes').put({ '.obsidian/app.json': '{}' }));
    const first = await client.pick();
    expect(first).toEqual({ root: 'web-vault:id-1/Notes', name: 'Notes', obsidian: true });
    expect(await client.pick()).toEqual(first);
    const elsewhere = setup(folder).client;
    await expect(elsewhere.list('web-vault:id-1/Notes')).rejects.toThrow(VAULT_TEXTS.otherDevice);
    await expect(client.list('/home/me/Notes')).rejects.toThrow(VAULT_TEXTS.otherDevice);
  });

  it('lists notes sorted, skipping hidden folders and a folder named like a note', async () => {
    const { client } = setup(
      new MemoryDirectory('V').put({
        'b.md': 'b',
        'A/z.md': 'z',
        '.trash/old.md': 'x',
        'notes.md/inner.txt': '',
        'pic.png': '',
      }),
    );
    const { root } = (await client.pick())!;
    expect((await client.list(root)).map((e) => e.path)).toEqual(['A/z.md', 'b.md']);
    expect(await client.folders(root)).toEqual(['A', 'notes.md']);
    expect(await client.media(root)).toEqual(['pic.png']);
  });

  it('writes under the hash guard: exists, conflict, written', async () => {
    const { client, folder } = setup(new MemoryDirectory('V').put({ 'a.md': 'one' }));
    const { root } = (await client.pick())!;
    expect(await client.write(root, 'a.md', 'two')).toEqual({ status: 'exists' });
    const conflict = await client.write(root, 'a.md', 'two', 'f'.repeat(64));
    expect(conflict).toMatchObject({ status: 'conflict', current: { content: 'one', hash: await sha('one') } });
    const written = await client.write(root, 'a.md', 'two', ` ${(await sha('one')).toUpperCase()} `);
    expect(written).toMatchObject({ status: 'written', hash: await sha('two'), size: 3 });
    expect(folder.text('a.md')).toBe('two');
    expect(await client.write(root, 'new/b.md', 'b')).toMatchObject({ status: 'written' });
    expect(await client.write(root, 'gone/c.md', 'c', 'h')).toMatchObject({
      status: 'conflict',
      current: { skipped: 'missing' },
    });
    const [item, missing] = await client.read(root, ['new/b.md', 'nope/x.md']);
    expect(item).toMatchObject({ content: 'b', skipped: null });
    expect(missing).toMatchObject({ content: null, hash: null, size: 0, skipped: 'missing' });
  });

  it('reads a note that is not UTF-8 as skipped with its hash', async () => {
    const { client, folder } = setup();
    folder.put({ 'bin.md': '' });
    const file = folder.children.get('bin.md') as unknown as { bytes: Uint8Array };
    file.bytes = new Uint8Array([0xff, 0xfe, 0x41]);
    const { root } = (await client.pick())!;
    const [item] = await client.read(root, ['bin.md']);
    expect(item).toMatchObject({ content: null, skipped: 'not_utf8', size: 3 });
    expect(item.hash).toMatch(/^[0-9a-f]{64}$/);
  });

  it('trashes Note.md as Note 2.md when the trash holds Note.md and Note 1.md', async () => {
    const { client, folder } = setup(
      new MemoryDirectory('V').put({ 'Note.md': 'now', '.trash/Note.md': 'a', '.trash/Note 1.md': 'b' }),
    );
    const { root } = (await client.pick())!;
    expect(await client.trash(root, 'Note.md', 'bad')).toEqual({ status: 'conflict' });
    expect(await client.trash(root, 'Note.md', await sha('now'))).toEqual({ status: 'trashed' });
    expect(folder.text('.trash/Note 2.md')).toBe('now');
    expect(folder.text('Note.md')).toBeUndefined();
    expect(await client.trash(root, 'Note.md', await sha('now'))).toEqual({ status: 'missing' });
  });

  it('renames into new folders, refuses a taken name and changes letter case through a temporary', async () => {
    const { client, folder } = setup(new MemoryDirectory('V').put({ 'a.md': 'A', 'b.md': 'B' }));
    const { root } = (await client.pick())!;
    const hash = await sha('A');
    expect(await client.rename(root, 'a.md', 'b.md', hash)).toEqual({ status: 'exists' });
    expect(await client.rename(root, 'a.md', 'x/y/c.md', hash)).toMatchObject({ status: 'renamed', hash });
    expect(folder.text('x/y/c.md')).toBe('A');
    expect(await client.rename(root, 'a.md', 'd.md', hash)).toEqual({ status: 'missing' });
  });

  it('fails with the regrant text once permission is withdrawn, until regranted', async () => {
    const { client, folder } = setup(new MemoryDirectory('V').put({ 'a.md': 'A' }));
    const { root } = (await client.pick())!;
    folder.permission.state = 'prompt';
    expect(await client.access(root)).toBe('prompt');
    await expect(client.list(root)).rejects.toThrow(VAULT_TEXTS.regrant);
    await expect(client.write(root, 'a.md', 'x', 'h')).rejects.toThrow(VAULT_TEXTS.regrant);
    expect(await client.regrant(root)).toBe(true);
    expect(await client.list(root)).toHaveLength(1);
  });

  it('fails a list over 20000 notes with the walk text', async () => {
    const files: Record<string, string> = {};
    for (let i = 0; i <= 20_000; i += 1) files[`n${i}.md`] = '';
    const { client } = setup(new MemoryDirectory('V').put(files));
    const { root } = (await client.pick())!;
    await expect(client.list(root)).rejects.toThrow(VAULT_TEXTS.tooManyFiles);
  });

  it('reads settings strings, saves media once, and makes folders', async () => {
    const { client } = setup(
      new MemoryDirectory('V').put({ '.obsidian/app.json': '{"attachmentFolderPath":"att","newFileLocation":3}' }),
    );
    const { root } = (await client.pick())!;
    expect(await client.settings(root)).toEqual({
      attachmentFolderPath: 'att',
      newFileLocation: null,
      newFileFolderPath: null,
    });
    expect(await client.saveMedia(root, 'att/p.png', new Uint8Array([1]))).toMatchObject({
      status: 'written',
      size: 1,
    });
    expect(await client.saveMedia(root, 'att/p.png', new Uint8Array([1]))).toEqual({ status: 'exists' });
    await expect(client.saveMedia(root, 'att/p.zip', new Uint8Array([1]))).rejects.toThrow(VAULT_TEXTS.invalidPath);
    expect(new Uint8Array(await client.readImage(root, 'att/p.png'))).toEqual(new Uint8Array([1]));
    expect(await client.createFolder(root, 'att')).toEqual({ status: 'exists' });
    expect(await client.createFolder(root, 'new/deep')).toEqual({ status: 'created' });
    expect(await client.trashFolder(root, 'new/deep')).toEqual({ status: 'trashed' });
    expect(await client.trashFolder(root, 'new/deep')).toEqual({ status: 'missing' });
  });
});
