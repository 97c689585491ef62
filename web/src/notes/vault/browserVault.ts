// Vaults in a plain browser: the picked folder's handle is kept in IndexedDB
// and every vault operation is done on handles, with the core's rules and
// reply shapes, so the notes model cannot tell the two apart.
import { NOTE_IMAGE_MISSING } from '../noteImages';
import type {
  PickedVault,
  VaultClient,
  VaultNoteItem,
  VaultRenameReply,
  VaultSaveReply,
  VaultSettings,
  VaultTrashReply,
  VaultWalkEntry,
  VaultWriteReply,
} from './vaultClient';
import {
  isImageName,
  isMarkdownName,
  isSkippedName,
  mediaTypeFor,
  validateVaultPath,
  VAULT_TEXTS,
  WEB_VAULT_PREFIX,
} from './vaultPaths';

// The parts of the web platform's folder-access handles this client uses.
export interface FileHandle {
  readonly kind: 'file';
  readonly name: string;
  getFile(): Promise<File>;
  createWritable(): Promise<{
    write(data: BufferSource | Blob): Promise<void>;
    close(): Promise<void>;
    abort(): Promise<void>;
  }>;
  isSameEntry(other: FileHandle | DirectoryHandle): Promise<boolean>;
  move?: (target: DirectoryHandle, name: string) => Promise<void>;
}

export interface DirectoryHandle {
  readonly kind: 'directory';
  readonly name: string;
  getDirectoryHandle(name: string, options?: { create?: boolean }): Promise<DirectoryHandle>;
  getFileHandle(name: string, options?: { create?: boolean }): Promise<FileHandle>;
  removeEntry(name: string, options?: { recursive?: boolean }): Promise<void>;
  entries(): AsyncIterable<[string, FileHandle | DirectoryHandle]>;
  isSameEntry(other: FileHandle | DirectoryHandle): Promise<boolean>;
  queryPermission?: (descriptor: { mode: 'readwrite' }) => Promise<PermissionState>;
  requestPermission?: (descriptor: { mode: 'readwrite' }) => Promise<PermissionState>;
  move?: (target: DirectoryHandle, name: string) => Promise<void>;
}

export interface VaultHandleStore {
  get(id: string): Promise<DirectoryHandle | undefined>;
  put(id: string, handle: DirectoryHandle): Promise<void>;
  all(): Promise<{ id: string; handle: DirectoryHandle }[]>;
  close(): void;
}

export type DirectoryPicker = (options: { id: string; mode: 'readwrite' }) => Promise<DirectoryHandle>;

export const NOTE_LIMIT = 16_777_216;
export const READ_PATHS = 5000;
export const NOTE_FILES = 20_000;
export const MEDIA_FILES = 50_000;
export const IMAGE_LIMIT = 33_554_432;
export const MEDIA_LIMIT = 209_715_200;
export const SETTINGS_LIMIT = 1_048_576;

type Failure = 'missing' | 'kind' | 'permission' | 'other';

function failureOf(error: unknown): Failure {
  const name = error instanceof Error || error instanceof DOMException ? error.name : '';
  const message = error instanceof Error ? error.message : '';
  if (name === 'NotAllowedError' || name === 'SecurityError' || message === VAULT_TEXTS.regrant) return 'permission';
  if (name === 'NotFoundError') return 'missing';
  if (name === 'TypeMismatchError') return 'kind';
  return 'other';
}

/** A failure of the browser becomes the given text, except lost permission, which asks to allow again. */
function fail(error: unknown, text: string): never {
  throw new Error(failureOf(error) === 'permission' ? VAULT_TEXTS.regrant : text);
}

const MISSING = Symbol('missing');
type Missing = typeof MISSING;

async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', bytes);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

const hashMatches = (computed: string, expected: string) => expected.trim().toLowerCase() === computed.toLowerCase();

function skipped(path: string, reason: VaultNoteItem['skipped'], size = 0, modifiedMs = 0): VaultNoteItem {
  return { path, content: null, hash: null, size, modifiedMs, skipped: reason };
}

async function fileBytes(file: File): Promise<Uint8Array> {
  return new Uint8Array(await file.arrayBuffer());
}

export class BrowserVaultClient implements VaultClient {
  readonly available = true;
  private readonly handles = new Map<string, DirectoryHandle>();
  private loaded = false;
  private readonly urls = new Map<string, { stamp: string; url: string }>();

  constructor(
    private readonly store: VaultHandleStore,
    private readonly picker: DirectoryPicker,
    private readonly newId: () => string = () => crypto.randomUUID(),
    private readonly objectUrl: (blob: Blob) => string = (blob) => URL.createObjectURL(blob),
  ) {}

  // ---- handles ----

  private async handle(root: string): Promise<DirectoryHandle> {
    if (!root.startsWith(WEB_VAULT_PREFIX)) throw new Error(VAULT_TEXTS.otherDevice);
    const rest = root.slice(WEB_VAULT_PREFIX.length);
    const id = rest.includes('/') ? rest.slice(0, rest.indexOf('/')) : rest;
    let handle = this.handles.get(id);
    if (!handle && !this.loaded) {
      for (const record of await this.store.all()) this.handles.set(record.id, record.handle);
      this.loaded = true;
      handle = this.handles.get(id);
    }
    if (!handle) throw new Error(VAULT_TEXTS.otherDevice);
    return handle;
  }

  private async open(root: string): Promise<DirectoryHandle> {
    const handle = await this.handle(root);
    const state = handle.queryPermission ? await handle.queryPermission({ mode: 'readwrite' }) : 'granted';
    if (state !== 'granted') throw new Error(VAULT_TEXTS.regrant);
    return handle;
  }

  async access(root: string): Promise<PermissionState | 'missing'> {
    try {
      const handle = await this.handle(root);
      return handle.queryPermission ? await handle.queryPermission({ mode: 'readwrite' }) : 'granted';
    } catch {
      return 'missing';
    }
  }

  async regrant(root: string): Promise<boolean> {
    const handle = await this.handle(root);
    if (!handle.requestPermission) return true;
    return (await handle.requestPermission({ mode: 'readwrite' })) === 'granted';
  }

  // ---- walking down a path ----

  /** The folder holding the path's last segment; missing when a folder on the way is absent. */
  private async descend(
    vault: DirectoryHandle,
    segments: readonly string[],
    create: boolean,
    lookup = false,
  ): Promise<DirectoryHandle | Missing> {
    let folder = vault;
    for (const segment of segments.slice(0, -1)) {
      try {
        folder = await folder.getDirectoryHandle(segment, { create });
      } catch (error) {
        const kind = failureOf(error);
        if (kind === 'permission') fail(error, '');
        if (kind === 'kind') {
          if (lookup) return MISSING;
          throw new Error(VAULT_TEXTS.notRegularFile);
        }
        if (kind === 'missing' && !create) return MISSING;
        throw new Error(create ? VAULT_TEXTS.writeFailed : VAULT_TEXTS.readFailed);
      }
    }
    return folder;
  }

  private async walk<T>(
    vault: DirectoryHandle,
    limit: number,
    accept: (name: string, kind: 'file' | 'directory') => boolean,
    details: boolean,
    make: (path: string, file?: File) => T,
  ): Promise<{ path: string; item: T }[]> {
    const stack: [DirectoryHandle, string][] = [[vault, '']];
    const out: { path: string; item: T }[] = [];
    while (stack.length > 0) {
      const [folder, prefix] = stack.pop() as [DirectoryHandle, string];
      const entries: [string, FileHandle | DirectoryHandle][] = [];
      try {
        for await (const entry of folder.entries()) entries.push(entry);
      } catch (error) {
        if (folder !== vault) continue;
        const kind = failureOf(error);
        if (kind === 'permission') fail(error, '');
        throw new Error(kind === 'missing' ? VAULT_TEXTS.missingVault : VAULT_TEXTS.readFailed);
      }
      const taken: [string, FileHandle | DirectoryHandle][] = [];
      for (const [name, handle] of entries) {
        if (isSkippedName(name) || name.includes('\\')) continue;
        if (handle.kind === 'directory') stack.push([handle, `${prefix}${name}/`]);
        if (accept(name, handle.kind)) taken.push([name, handle]);
      }
      if (out.length + taken.length > limit) throw new Error(VAULT_TEXTS.tooManyFiles);
      for (const [name, handle] of taken) {
        const path = `${prefix}${name}`;
        if (!details || handle.kind !== 'file') {
          out.push({ path, item: make(path) });
          continue;
        }
        try {
          out.push({ path, item: make(path, await handle.getFile()) });
        } catch {
          // A file whose details cannot be read is left out of the list.
        }
      }
    }
    return out.sort((a, b) => (a.path < b.path ? -1 : a.path > b.path ? 1 : 0));
  }

  private async writeFile(
    folder: DirectoryHandle,
    name: string,
    bytes: Uint8Array,
    existing?: FileHandle,
  ): Promise<File> {
    const handle = existing ?? (await folder.getFileHandle(name, { create: true }));
    let stream: Awaited<ReturnType<FileHandle['createWritable']>> | undefined;
    try {
      stream = await handle.createWritable();
      await stream.write(bytes);
      await stream.close();
      return await handle.getFile();
    } catch (error) {
      await stream?.abort().catch(() => undefined);
      if (!existing) await folder.removeEntry(name).catch(() => undefined);
      throw error;
    }
  }

  private async entryNamed(folder: DirectoryHandle, name: string): Promise<FileHandle | DirectoryHandle | undefined> {
    for await (const [entryName, handle] of folder.entries()) if (entryName === name) return handle;
    return undefined;
  }

  private async copyInto(entry: FileHandle | DirectoryHandle, to: DirectoryHandle, name: string): Promise<void> {
    if (entry.kind === 'file') {
      await this.writeFile(to, name, await fileBytes(await entry.getFile()));
      return;
    }
    const folder = await to.getDirectoryHandle(name, { create: true });
    for await (const [childName, child] of entry.entries()) await this.copyInto(child, folder, childName);
  }

  private async move(entry: FileHandle | DirectoryHandle, from: DirectoryHandle, to: DirectoryHandle, name: string) {
    if (entry.move) {
      try {
        await entry.move(to, name);
        return;
      } catch (error) {
        const kind = failureOf(error);
        if (kind === 'missing' || kind === 'permission') throw error;
      }
    }
    if (await this.entryNamed(to, name)) throw new DOMException('taken', 'InvalidModificationError');
    await this.copyInto(entry, to, name);
    await from.removeEntry(entry.name, { recursive: entry.kind === 'directory' });
  }

  private async toTrash(vault: DirectoryHandle, entry: FileHandle | DirectoryHandle, from: DirectoryHandle) {
    try {
      const trash = await vault.getDirectoryHandle('.trash', { create: true });
      const dot = entry.name.lastIndexOf('.');
      const [stem, ext] =
        entry.kind === 'file' && dot > 0 ? [entry.name.slice(0, dot), entry.name.slice(dot)] : [entry.name, ''];
      let name = entry.name;
      for (let n = 1; await this.entryNamed(trash, name); n += 1) name = `${stem} ${n}${ext}`;
      await this.move(entry, from, trash, name);
    } catch (error) {
      fail(error, VAULT_TEXTS.trashFailed);
    }
  }

  private async noteItem(path: string, folder: DirectoryHandle, name: string): Promise<VaultNoteItem> {
    let file: File;
    try {
      file = await (await folder.getFileHandle(name)).getFile();
    } catch (error) {
      const kind = failureOf(error);
      if (kind === 'permission') fail(error, '');
      return skipped(path, kind === 'missing' || kind === 'kind' ? 'missing' : 'unreadable');
    }
    if (file.size > NOTE_LIMIT) return skipped(path, 'too_large', file.size, file.lastModified);
    let bytes: Uint8Array;
    try {
      bytes = await fileBytes(file);
    } catch (error) {
      return skipped(path, failureOf(error) === 'missing' ? 'missing' : 'unreadable');
    }
    if (bytes.length > NOTE_LIMIT) return skipped(path, 'too_large', bytes.length, file.lastModified);
    const hash = await sha256Hex(bytes);
    try {
      const content = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true }).decode(bytes);
      return { path, content, hash, size: bytes.length, modifiedMs: file.lastModified, skipped: null };
    } catch {
      return { path, content: null, hash, size: bytes.length, modifiedMs: file.lastModified, skipped: 'not_utf8' };
    }
  }

  private async fileIn(folder: DirectoryHandle, name: string): Promise<FileHandle | Missing> {
    try {
      return await folder.getFileHandle(name);
    } catch (error) {
      const kind = failureOf(error);
      if (kind === 'missing') return MISSING;
      if (kind === 'kind') throw new Error(VAULT_TEXTS.notRegularFile);
      fail(error, VAULT_TEXTS.readFailed);
    }
  }

  // ---- operations ----

  pick = async (): Promise<PickedVault | null> => {
    let picked: DirectoryHandle;
    try {
      picked = await this.picker({ id: 'obsidian-vault', mode: 'readwrite' });
    } catch (error) {
      if (error instanceof Error && error.name === 'AbortError') return null;
      throw new Error(VAULT_TEXTS.readFailed);
    }
    let id: string | undefined;
    try {
      for (const record of await this.store.all())
        if (await record.handle.isSameEntry(picked)) {
          id = record.id;
          break;
        }
      if (id === undefined) {
        id = this.newId();
        await this.store.put(id, picked);
      }
    } catch {
      throw new Error(VAULT_TEXTS.grantFailed);
    }
    this.handles.set(id, picked);
    let obsidian = false;
    try {
      await picked.getDirectoryHandle('.obsidian');
      obsidian = true;
    } catch {
      obsidian = false;
    }
    return { root: `${WEB_VAULT_PREFIX}${id}/${picked.name}`, name: picked.name, obsidian };
  };

  list = async (root: string): Promise<VaultWalkEntry[]> => {
    const vault = await this.open(root);
    const found = await this.walk(
      vault,
      NOTE_FILES,
      (name, kind) => kind === 'file' && isMarkdownName(name),
      true,
      (path, file) => ({ path, size: file?.size ?? 0, modifiedMs: file?.lastModified ?? 0 }),
    );
    return found.map((f) => f.item);
  };

  read = async (root: string, paths: string[]): Promise<VaultNoteItem[]> => {
    if (paths.length > READ_PATHS) throw new Error(VAULT_TEXTS.tooManyReads);
    const checked = paths.map((path) => validateVaultPath(path, false));
    const vault = await this.open(root);
    return Promise.all(
      paths.map(async (path, i) => {
        let folder: DirectoryHandle | Missing;
        try {
          folder = await this.descend(vault, checked[i], false, true);
        } catch (error) {
          if (failureOf(error) === 'permission' || (error as Error).message === VAULT_TEXTS.regrant) throw error;
          return skipped(path, 'unreadable');
        }
        if (folder === MISSING) return skipped(path, 'missing');
        return this.noteItem(path, folder, checked[i][checked[i].length - 1]);
      }),
    );
  };

  write = async (
    root: string,
    path: string,
    content: string,
    expectedHash?: string | null,
  ): Promise<VaultWriteReply> => {
    const bytes = new TextEncoder().encode(content);
    if (bytes.length > NOTE_LIMIT) throw new Error(VAULT_TEXTS.tooLarge);
    const segments = validateVaultPath(path, true);
    const vault = await this.open(root);
    const expected = expectedHash ?? undefined;
    const folder = await this.descend(vault, segments, expected === undefined);
    if (folder === MISSING) return { status: 'conflict', current: skipped(path, 'missing') };
    const name = segments[segments.length - 1];
    let existing: FileHandle | Missing;
    try {
      existing = await this.fileIn(folder, name);
    } catch (error) {
      if ((error as Error).message === VAULT_TEXTS.notRegularFile || (error as Error).message === VAULT_TEXTS.regrant)
        throw error;
      throw new Error(VAULT_TEXTS.writeFailed);
    }
    if (existing !== MISSING && expected === undefined) return { status: 'exists' };
    if (existing !== MISSING && expected !== undefined) {
      const current = await this.noteItem(path, folder, name);
      if (current.hash === null || !hashMatches(current.hash, expected)) return { status: 'conflict', current };
    }
    if (existing === MISSING && expected !== undefined)
      return { status: 'conflict', current: skipped(path, 'missing') };
    try {
      const file = await this.writeFile(folder, name, bytes, existing === MISSING ? undefined : existing);
      return { status: 'written', hash: await sha256Hex(bytes), size: file.size, modifiedMs: file.lastModified };
    } catch (error) {
      fail(error, VAULT_TEXTS.writeFailed);
    }
  };

  private async hashOf(file: FileHandle, text: string): Promise<string | Missing> {
    try {
      return await sha256Hex(await fileBytes(await file.getFile()));
    } catch (error) {
      if (failureOf(error) === 'missing') return MISSING;
      fail(error, text);
    }
  }

  rename = async (root: string, from: string, to: string, expectedHash: string): Promise<VaultRenameReply> => {
    const fromSegments = validateVaultPath(from, true);
    const toSegments = validateVaultPath(to, true);
    const vault = await this.open(root);
    const source = await this.descend(vault, fromSegments, false, true);
    if (source === MISSING) return { status: 'missing' };
    const file = await this.fileIn(source, fromSegments[fromSegments.length - 1]);
    if (file === MISSING) return { status: 'missing' };
    const hash = await this.hashOf(file, VAULT_TEXTS.renameFailed);
    if (hash === MISSING) return { status: 'missing' };
    if (!hashMatches(hash, expectedHash)) return { status: 'conflict' };
    const stat = async (handle: FileHandle) => {
      const f = await handle.getFile();
      return { status: 'renamed' as const, hash, size: f.size, modifiedMs: f.lastModified };
    };
    if (from === to) return stat(file);
    const target = await this.descend(vault, toSegments, true);
    if (target === MISSING) return { status: 'missing' };
    const name = toSegments[toSegments.length - 1];
    try {
      const there = await this.entryNamed(target, name);
      if (there && !(await there.isSameEntry(file))) return { status: 'exists' };
      if (there) {
        const temporary = `.zarp-rename-${this.newId()}.tmp`;
        await this.move(file, source, source, temporary);
        const moved = await source.getFileHandle(temporary);
        await this.move(moved, source, target, name);
      } else await this.move(file, source, target, name);
      return stat(await target.getFileHandle(name));
    } catch (error) {
      const kind = failureOf(error);
      if (kind === 'missing') return { status: 'missing' };
      if (error instanceof Error && error.name === 'InvalidModificationError') return { status: 'exists' };
      fail(error, VAULT_TEXTS.renameFailed);
    }
  };

  trash = async (root: string, path: string, expectedHash: string): Promise<VaultTrashReply> => {
    const segments = validateVaultPath(path, true);
    const vault = await this.open(root);
    const folder = await this.descend(vault, segments, false, true);
    if (folder === MISSING) return { status: 'missing' };
    const file = await this.fileIn(folder, segments[segments.length - 1]);
    if (file === MISSING) return { status: 'missing' };
    const hash = await this.hashOf(file, VAULT_TEXTS.trashFailed);
    if (hash === MISSING) return { status: 'missing' };
    if (!hashMatches(hash, expectedHash)) return { status: 'conflict' };
    await this.toTrash(vault, file, folder);
    return { status: 'trashed' };
  };

  media = async (root: string): Promise<string[]> => {
    const vault = await this.open(root);
    const found = await this.walk(
      vault,
      MEDIA_FILES,
      (name, kind) => kind === 'file' && mediaTypeFor(name) !== undefined,
      false,
      (path) => path,
    );
    return found.map((f) => f.path);
  };

  private async mediaFile(root: string, path: string, accept: (name: string) => boolean): Promise<File> {
    const segments = validateVaultPath(path, false);
    if (!accept(segments[segments.length - 1])) throw new Error(VAULT_TEXTS.invalidPath);
    const vault = await this.open(root);
    try {
      const folder = await this.descend(vault, segments, false);
      if (folder === MISSING) throw new Error(NOTE_IMAGE_MISSING);
      return await (await folder.getFileHandle(segments[segments.length - 1])).getFile();
    } catch (error) {
      fail(error, VAULT_TEXTS.imageFailed);
    }
  }

  readImage = async (root: string, path: string): Promise<ArrayBuffer> => {
    const file = await this.mediaFile(root, path, isImageName);
    if (file.size > IMAGE_LIMIT) throw new Error(VAULT_TEXTS.imageFailed);
    try {
      return await file.arrayBuffer();
    } catch (error) {
      fail(error, VAULT_TEXTS.imageFailed);
    }
  };

  mediaUrl = async (root: string, path: string): Promise<string> => {
    const file = await this.mediaFile(root, path, (name) => mediaTypeFor(name) !== undefined);
    const key = `${root}\n${path}`;
    const stamp = `${file.size}:${file.lastModified}`;
    const cached = this.urls.get(key);
    if (cached && cached.stamp === stamp) return cached.url;
    const url = this.objectUrl(new Blob([file], { type: mediaTypeFor(path) ?? '' }));
    this.urls.set(key, { stamp, url });
    return url;
  };

  settings = async (root: string): Promise<VaultSettings> => {
    const vault = await this.open(root);
    const none: VaultSettings = { attachmentFolderPath: null, newFileLocation: null, newFileFolderPath: null };
    try {
      const file = await (await (await vault.getDirectoryHandle('.obsidian')).getFileHandle('app.json')).getFile();
      if (file.size > SETTINGS_LIMIT) return none;
      const value: unknown = JSON.parse(await file.text());
      if (typeof value !== 'object' || value === null || Array.isArray(value)) return none;
      const record = value as Record<string, unknown>;
      const text = (key: string) => (typeof record[key] === 'string' ? record[key] : null);
      return {
        attachmentFolderPath: text('attachmentFolderPath'),
        newFileLocation: text('newFileLocation'),
        newFileFolderPath: text('newFileFolderPath'),
      };
    } catch {
      return none;
    }
  };

  folders = async (root: string): Promise<string[]> => {
    const vault = await this.open(root);
    const found = await this.walk(
      vault,
      NOTE_FILES,
      (_name, kind) => kind === 'directory',
      false,
      (path) => path,
    );
    return found.map((f) => f.path);
  };

  createFolder = async (root: string, path: string): Promise<{ status: 'created' | 'exists' }> => {
    const segments = validateVaultPath(path, false);
    const vault = await this.open(root);
    const parent = await this.descend(vault, segments, true);
    if (parent === MISSING) throw new Error(VAULT_TEXTS.writeFailed);
    const name = segments[segments.length - 1];
    try {
      await parent.getDirectoryHandle(name);
      return { status: 'exists' };
    } catch (error) {
      const kind = failureOf(error);
      if (kind === 'kind') throw new Error(VAULT_TEXTS.notRegularFile);
      if (kind !== 'missing') fail(error, VAULT_TEXTS.writeFailed);
    }
    try {
      await parent.getDirectoryHandle(name, { create: true });
      return { status: 'created' };
    } catch (error) {
      fail(error, VAULT_TEXTS.writeFailed);
    }
  };

  trashFolder = async (root: string, path: string): Promise<{ status: 'trashed' | 'missing' }> => {
    const segments = validateVaultPath(path, false);
    const vault = await this.open(root);
    const parent = await this.descend(vault, segments, false, true);
    if (parent === MISSING) return { status: 'missing' };
    let folder: DirectoryHandle;
    try {
      folder = await parent.getDirectoryHandle(segments[segments.length - 1]);
    } catch (error) {
      const kind = failureOf(error);
      if (kind === 'missing') return { status: 'missing' };
      if (kind === 'kind') throw new Error(VAULT_TEXTS.notRegularFile);
      fail(error, VAULT_TEXTS.trashFailed);
    }
    await this.toTrash(vault, folder, parent);
    return { status: 'trashed' };
  };

  saveMedia = async (root: string, path: string, bytes: Uint8Array): Promise<VaultSaveReply> => {
    const segments = validateVaultPath(path, false);
    const name = segments[segments.length - 1];
    if (mediaTypeFor(name) === undefined) throw new Error(VAULT_TEXTS.invalidPath);
    if (bytes.length > MEDIA_LIMIT) throw new Error(VAULT_TEXTS.tooLarge);
    const vault = await this.open(root);
    const folder = await this.descend(vault, segments, true);
    if (folder === MISSING) throw new Error(VAULT_TEXTS.writeFailed);
    try {
      if (await this.entryNamed(folder, name)) return { status: 'exists' };
      const file = await this.writeFile(folder, name, bytes);
      return { status: 'written', hash: await sha256Hex(bytes), size: file.size, modifiedMs: file.lastModified };
    } catch (error) {
      fail(error, VAULT_TEXTS.writeFailed);
    }
  };
}

// ---- the handle store in IndexedDB ----

export const HANDLE_DB = 'zarp-calendar-vault-handles';

export function indexedDbHandleStore(factory: IDBFactory = indexedDB): VaultHandleStore {
  let db: Promise<IDBDatabase> | undefined;
  const open = () =>
    (db ??= new Promise<IDBDatabase>((resolve, reject) => {
      const request = factory.open(HANDLE_DB, 1);
      request.onupgradeneeded = () => request.result.createObjectStore('vaults', { keyPath: 'id' });
      request.onsuccess = () => {
        const connection = request.result;
        // Another page upgrading the database closes this connection; the next use opens it again.
        connection.onversionchange = () => {
          connection.close();
          db = undefined;
        };
        resolve(connection);
      };
      request.onerror = () => reject(new Error(VAULT_TEXTS.grantFailed));
    }).catch((error: unknown) => {
      db = undefined;
      throw error;
    }));
  const run = async <T>(mode: IDBTransactionMode, work: (store: IDBObjectStore) => IDBRequest): Promise<T> => {
    const connection = await open();
    return new Promise<T>((resolve, reject) => {
      const transaction = connection.transaction('vaults', mode);
      const request = work(transaction.objectStore('vaults'));
      transaction.oncomplete = () => resolve(request.result as T);
      transaction.onerror = () => reject(new Error(VAULT_TEXTS.grantFailed));
      transaction.onabort = () => reject(new Error(VAULT_TEXTS.grantFailed));
    });
  };
  return {
    get: async (id) => (await run<{ handle: DirectoryHandle } | undefined>('readonly', (s) => s.get(id)))?.handle,
    put: async (id, handle) => {
      await run('readwrite', (s) => s.put({ id, handle }));
    },
    all: () => run('readonly', (s) => s.getAll()),
    close: () => {
      void db?.then((connection) => connection.close());
      db = undefined;
    },
  };
}

/** The browser's client when the page can pick folders and has IndexedDB. */
export function browserVaultClient(): VaultClient | undefined {
  const picker = (window as unknown as { showDirectoryPicker?: DirectoryPicker }).showDirectoryPicker;
  if (typeof picker !== 'function' || typeof indexedDB === 'undefined') return undefined;
  return new BrowserVaultClient(indexedDbHandleStore(), (options) => picker.call(window, options));
}
