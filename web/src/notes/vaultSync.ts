// Note workspaces and the vault behind one: the notes of a connected vault
// live in its note workspace with the content hash last seen on disk. Opening
// the workspace or coming back to the window reads the notes that changed on
// disk; each settled edit is written with the last known hash, so a note that
// changed on disk meanwhile answers "conflict" and the person's text is kept.
import { newRecordId } from '../workspace/ids';
import type { WorkspaceStore } from '../workspace/store';
import type { PanelText, VaultClient, VaultNoteItem, VaultWalkEntry } from './vault/vaultClient';

export interface VaultNote {
  path: string;
  title: string;
  body: string;
  hash: string | null;
  size: number;
  modifiedMs: number;
  /** The disk's version when a write found the note changed there; the person's text stays in `body`. */
  conflict?: { content: string | null; hash: string | null };
}

export interface ImportedNote {
  title: string;
  body: string;
  createdAt?: string;
  source?: unknown;
  folder?: string;
}

export interface NoteWorkspace {
  id: string;
  name: string;
  origin: { kind: string; root?: string };
  notes: (VaultNote | ImportedNote)[];
  [key: string]: unknown;
}

const READ_BATCH = 5000;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export function noteWorkspacesOf(list: readonly unknown[]): NoteWorkspace[] {
  return list.filter(
    (w): w is NoteWorkspace =>
      isRecord(w) && typeof w.id === 'string' && isRecord(w.origin) && typeof w.origin.kind === 'string',
  );
}

export function vaultRootOf(workspace: NoteWorkspace | undefined): string | undefined {
  return workspace?.origin.kind === 'obsidian' && typeof workspace.origin.root === 'string'
    ? workspace.origin.root
    : undefined;
}

export function vaultNotesOf(workspace: NoteWorkspace | undefined): VaultNote[] {
  return (workspace?.notes ?? []).filter(
    (n): n is VaultNote => isRecord(n) && typeof (n as VaultNote).path === 'string',
  );
}

const titleOfPath = (path: string) => path.slice(path.lastIndexOf('/') + 1).replace(/\.md$/i, '');

/** Adds a note workspace and gives its id. */
export function addNoteWorkspace(
  store: WorkspaceStore,
  fields: { name: string; origin: NoteWorkspace['origin']; notes: NoteWorkspace['notes'] },
): string {
  const id = newRecordId('notes');
  const workspace: NoteWorkspace = { id, name: fields.name, origin: fields.origin, notes: fields.notes };
  store.setState((state) => ({ noteWorkspaces: [...state.noteWorkspaces, workspace] }));
  return id;
}

function changeWorkspace(store: WorkspaceStore, id: string, change: (w: NoteWorkspace) => NoteWorkspace): void {
  store.setState((state) => ({
    noteWorkspaces: state.noteWorkspaces.map((w) =>
      isRecord(w) && w.id === id ? change(w as unknown as NoteWorkspace) : w,
    ),
  }));
}

function changeNote(store: WorkspaceStore, id: string, path: string, change: (n: VaultNote | undefined) => VaultNote) {
  changeWorkspace(store, id, (w) => {
    const notes = [...w.notes];
    const at = notes.findIndex((n) => isRecord(n) && (n as VaultNote).path === path);
    if (at < 0) notes.push(change(undefined));
    else notes[at] = change(notes[at] as VaultNote);
    return { ...w, notes };
  });
}

const workspaceOf = (store: WorkspaceStore, id: string) =>
  noteWorkspacesOf(store.getState().noteWorkspaces).find((w) => w.id === id);

/** Lets the person pick a vault folder and connects it as a new note workspace; null when cancelled. */
export async function connectVault(
  store: WorkspaceStore,
  client: VaultClient,
  text: PanelText,
): Promise<string | null> {
  const picked = await client.pick(text);
  if (!picked) return null;
  const known = noteWorkspacesOf(store.getState().noteWorkspaces).find((w) => vaultRootOf(w) === picked.root);
  const id =
    known?.id ??
    addNoteWorkspace(store, { name: picked.name, origin: { kind: 'obsidian', root: picked.root }, notes: [] });
  await refreshVault(store, client, id);
  return id;
}

const changedOnDisk = (entry: VaultWalkEntry, note: VaultNote | undefined) =>
  !note || note.modifiedMs !== entry.modifiedMs || note.size !== entry.size;

/**
 * The desktop list names a folder it could not read as itself ("Private/", marked unreadable) among
 * the notes: what lies in it is unknown, not gone.
 */
const isUnreadableFolder = (entry: VaultWalkEntry) => entry.unreadable === true && entry.path.endsWith('/');

/**
 * Reads the notes that changed on disk since they were last seen; notes gone from disk leave the
 * workspace. Notes in a folder that could not be read stay as they are, a pending conflict included.
 */
export async function refreshVault(store: WorkspaceStore, client: VaultClient, id: string): Promise<number> {
  const root = vaultRootOf(workspaceOf(store, id));
  if (!root) return 0;
  const listedEntries = await client.list(root);
  const unreadable = listedEntries.filter(isUnreadableFolder).map((e) => e.path);
  const entries = listedEntries.filter((e) => !isUnreadableFolder(e));
  const inUnreadableFolder = (path: string) => unreadable.some((folder) => path.startsWith(folder));
  const before = new Map(vaultNotesOf(workspaceOf(store, id)).map((n) => [n.path, n]));
  const changed = entries.filter((e) => changedOnDisk(e, before.get(e.path))).map((e) => e.path);
  const items: VaultNoteItem[] = [];
  for (let at = 0; at < changed.length; at += READ_BATCH)
    items.push(...(await client.read(root, changed.slice(at, at + READ_BATCH))));
  const read = new Map(items.map((item) => [item.path, item]));
  const listed = new Set(entries.map((e) => e.path));
  changeWorkspace(store, id, (w) => {
    const current = new Map(vaultNotesOf(w).map((n) => [n.path, n]));
    const notes: VaultNote[] = [];
    for (const entry of entries) {
      const note = current.get(entry.path);
      const item = read.get(entry.path);
      if (!item || item.skipped !== null || item.content === null) {
        if (note) notes.push(note);
        continue;
      }
      // A note with an unresolved conflict keeps the person's text until they choose.
      if (note?.conflict) {
        notes.push({ ...note, conflict: { content: item.content, hash: item.hash } });
        continue;
      }
      notes.push({
        path: entry.path,
        title: titleOfPath(entry.path),
        body: item.content,
        hash: item.hash,
        size: item.size,
        modifiedMs: item.modifiedMs,
      });
    }
    // Notes written here but not yet listed stay, and so do those in folders that could not be read.
    for (const note of current.values())
      if (!listed.has(note.path) && (note.hash === null || inUnreadableFolder(note.path))) notes.push(note);
    return { ...w, notes };
  });
  return items.length;
}

const queues = new Map<string, Promise<unknown>>();

/** Writes one settled edit with the last known hash; edits of one note go one after another. */
export function saveVaultNote(
  store: WorkspaceStore,
  client: VaultClient,
  id: string,
  path: string,
  content: string,
): Promise<'written' | 'conflict'> {
  const key = `${id}\n${path}`;
  const run = (queues.get(key) ?? Promise.resolve())
    .catch(() => undefined)
    .then(() => writeNow(store, client, id, path, content));
  queues.set(key, run);
  return run;
}

async function writeNow(store: WorkspaceStore, client: VaultClient, id: string, path: string, content: string) {
  const root = vaultRootOf(workspaceOf(store, id));
  if (!root) throw new Error('NOTE_WORKSPACE_MISSING');
  const note = vaultNotesOf(workspaceOf(store, id)).find((n) => n.path === path);
  if (note?.conflict) {
    changeNote(store, id, path, (n) => ({ ...(n as VaultNote), body: content }));
    return 'conflict' as const;
  }
  changeNote(store, id, path, (n) => ({
    ...(n ?? { path, title: titleOfPath(path), hash: null, size: 0, modifiedMs: 0 }),
    body: content,
  }));
  const reply = await client.write(root, path, content, note?.hash ?? null);
  if (reply.status === 'written') {
    changeNote(store, id, path, (n) => {
      const next: VaultNote = { ...(n as VaultNote), hash: reply.hash, size: reply.size, modifiedMs: reply.modifiedMs };
      delete next.conflict;
      return next;
    });
    return 'written' as const;
  }
  const current = reply.status === 'conflict' ? reply.current : (await client.read(root, [path]))[0];
  changeNote(store, id, path, (n) => ({
    ...(n as VaultNote),
    body: content,
    conflict: { content: current?.content ?? null, hash: current?.hash ?? null },
  }));
  return 'conflict' as const;
}

/** Resolves a conflict with the person's text: written over the disk's version they have now seen. */
export async function keepMine(store: WorkspaceStore, client: VaultClient, id: string, path: string) {
  const note = vaultNotesOf(workspaceOf(store, id)).find((n) => n.path === path);
  if (!note?.conflict) return;
  changeNote(store, id, path, (n) => {
    const next: VaultNote = { ...(n as VaultNote), hash: note.conflict?.hash ?? null };
    delete next.conflict;
    return next;
  });
  return saveVaultNote(store, client, id, path, note.body);
}

/** Resolves a conflict with the disk's version. */
export function takeDisk(store: WorkspaceStore, id: string, path: string): void {
  changeNote(store, id, path, (n) => {
    const note = n as VaultNote;
    if (!note.conflict) return note;
    const next: VaultNote = { ...note, body: note.conflict.content ?? note.body, hash: note.conflict.hash };
    delete next.conflict;
    return next;
  });
}
