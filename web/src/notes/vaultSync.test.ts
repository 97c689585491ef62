// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import { BrowserVaultClient, type DirectoryHandle } from './vault/browserVault';
import type { VaultClient, VaultWalkEntry } from './vault/vaultClient';
import { MemoryDirectory, memoryHandleStore } from './vault/testing/memoryHandles';
import {
  connectVault,
  keepMine,
  noteWorkspacesOf,
  refreshVault,
  saveVaultNote,
  takeDisk,
  vaultNotesOf,
} from './vaultSync';

/**
 * The list as the desktop core answers it while the given folders cannot be read: each folder named
 * as itself ("Locked/", marked unreadable), nothing below it listed.
 */
function withUnreadableFolders(client: VaultClient, folders: Set<string>): VaultClient {
  const list = async (root: string): Promise<VaultWalkEntry[]> => {
    const entries = (await client.list(root)).filter((e) => ![...folders].some((f) => e.path.startsWith(f)));
    const marked = [...folders].map((path) => ({ path, size: 0, modifiedMs: 0, unreadable: true }));
    return [...entries, ...marked].sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  };
  // Everything else is the client's own.
  return Object.assign(Object.create(client) as VaultClient, { list });
}

async function setup(files: Record<string, string>, unreadable = new Set<string>()) {
  const folder = new MemoryDirectory('Vault').put(files);
  const browser = new BrowserVaultClient(memoryHandleStore(), () => Promise.resolve(folder as DirectoryHandle));
  const client = withUnreadableFolders(browser, unreadable);
  const store = createWorkspaceStore(defaultWorkspaceState());
  const id = (await connectVault(store, client, { message: 'm', prompt: 'p' }))!;
  const notes = () => vaultNotesOf(noteWorkspacesOf(store.getState().noteWorkspaces)[0]);
  return { folder, client, store, id, notes, unreadable };
}

describe('vault sync', () => {
  it('reads the vault on connecting and only changed notes afterwards', async () => {
    const { folder, client, store, id, notes } = await setup({ 'a.md': 'A', 'dir/b.md': 'B' });
    expect(notes().map((n) => [n.path, n.title, n.body])).toEqual([
      ['a.md', 'a', 'A'],
      ['dir/b.md', 'b', 'B'],
    ]);
    expect(await refreshVault(store, client, id)).toBe(0);
    folder.put({ 'a.md': 'A changed', 'c.md': 'C' });
    folder.children.delete('dir');
    expect(await refreshVault(store, client, id)).toBe(2);
    expect(notes().map((n) => [n.path, n.body])).toEqual([
      ['a.md', 'A changed'],
      ['c.md', 'C'],
    ]);
  });

  it('writes settled edits with the last hash, and keeps the text on a conflict', async () => {
    const { folder, client, store, id, notes } = await setup({ 'a.md': 'one' });
    expect(await saveVaultNote(store, client, id, 'a.md', 'two')).toBe('written');
    expect(await saveVaultNote(store, client, id, 'a.md', 'three')).toBe('written');
    expect(folder.text('a.md')).toBe('three');
    // Someone else changes the file; the next edit here does not overwrite it.
    folder.put({ 'a.md': 'theirs' });
    expect(await saveVaultNote(store, client, id, 'a.md', 'mine')).toBe('conflict');
    expect(folder.text('a.md')).toBe('theirs');
    expect(notes()[0]).toMatchObject({ body: 'mine', conflict: { content: 'theirs' } });
    // Later edits stay here until the person chooses; a refresh does not replace their text.
    expect(await saveVaultNote(store, client, id, 'a.md', 'mine 2')).toBe('conflict');
    await refreshVault(store, client, id);
    expect(notes()[0].body).toBe('mine 2');
    expect(await keepMine(store, client, id, 'a.md')).toBe('written');
    expect(folder.text('a.md')).toBe('mine 2');
  });

  it('takes the disk version when asked, and creates new notes without a hash', async () => {
    const { folder, client, store, id, notes } = await setup({ 'a.md': 'one' });
    folder.put({ 'a.md': 'disk' });
    await saveVaultNote(store, client, id, 'a.md', 'local');
    takeDisk(store, id, 'a.md');
    expect(notes()[0]).toMatchObject({ body: 'disk' });
    expect(notes()[0].conflict).toBeUndefined();
    expect(await saveVaultNote(store, client, id, 'new/n.md', 'fresh')).toBe('written');
    expect(folder.text('new/n.md')).toBe('fresh');
    folder.put({ 'x.md': 'already' });
    expect(await saveVaultNote(store, client, id, 'x.md', 'mine')).toBe('conflict');
    expect(folder.text('x.md')).toBe('already');
  });

  it('keeps the notes of a folder it cannot read, a pending conflict included', async () => {
    const { folder, client, store, id, notes, unreadable } = await setup({
      'a.md': 'A',
      'Locked/x.md': 'X',
      'Locked/deep/y.md': 'Y',
    });
    folder.put({ 'Locked/x.md': 'theirs' });
    expect(await saveVaultNote(store, client, id, 'Locked/x.md', 'mine')).toBe('conflict');
    const before = notes().filter((n) => n.path.startsWith('Locked/'));
    expect(before).toHaveLength(2);

    unreadable.add('Locked/');
    folder.put({ 'a.md': 'A changed', 'b.md': 'B' });
    await refreshVault(store, client, id);
    expect(notes().map((n) => [n.path, n.body])).toEqual([
      ['a.md', 'A changed'],
      ['b.md', 'B'],
      ['Locked/deep/y.md', 'Y'],
      ['Locked/x.md', 'mine'],
    ]);
    expect(notes().filter((n) => n.path.startsWith('Locked/'))).toEqual(before);

    // Readable again: what is really gone leaves, the conflict stays until the person chooses.
    unreadable.clear();
    (folder.children.get('Locked') as MemoryDirectory).children.delete('deep');
    await refreshVault(store, client, id);
    expect(notes().map((n) => n.path)).toEqual(['Locked/x.md', 'a.md', 'b.md']);
    expect(notes()[0]).toMatchObject({ body: 'mine', conflict: { content: 'theirs' } });
  });
});
