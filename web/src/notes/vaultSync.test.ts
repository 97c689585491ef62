// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import { BrowserVaultClient, type DirectoryHandle } from './vault/browserVault';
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

async function setup(files: Record<string, string>) {
  const folder = new MemoryDirectory('Vault').put(files);
  const client = new BrowserVaultClient(memoryHandleStore(), () => Promise.resolve(folder as DirectoryHandle));
  const store = createWorkspaceStore(defaultWorkspaceState());
  const id = (await connectVault(store, client, { message: 'm', prompt: 'p' }))!;
  const notes = () => vaultNotesOf(noteWorkspacesOf(store.getState().noteWorkspaces)[0]);
  return { folder, client, store, id, notes };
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
});
