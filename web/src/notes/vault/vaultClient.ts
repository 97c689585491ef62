// One client for Markdown vaults wherever the front end runs: the core's vault
// commands in the desktop program, folder handles in a browser that has them,
// and a client that refuses everything elsewhere. On top of it: vault images
// and embeds shown in notes, and dropped files saved into the vault.
import { fileSourceUrl, NOTE_IMAGE_MISSING } from '../noteImages';
import {
  ACCEPTED_EXTENSIONS,
  extensionForType,
  imageTypeFor,
  parseVaultFileRef,
  pastedImageName,
  resolveVaultLink,
  vaultAttachmentPath,
  VAULT_TEXTS,
  WEB_VAULT_PREFIX,
} from './vaultPaths';

export interface PickedVault {
  root: string;
  name: string;
  obsidian: boolean;
}

export interface PanelText {
  message: string;
  prompt: string;
}

export interface VaultWalkEntry {
  path: string;
  size: number;
  modifiedMs: number;
  /** Set on a folder ("Private/") the desktop list could not read: its notes are unknown, not gone. */
  unreadable?: boolean;
}

export type SkipReason = 'missing' | 'too_large' | 'not_utf8' | 'unreadable';

export interface VaultNoteItem {
  path: string;
  content: string | null;
  hash: string | null;
  size: number;
  modifiedMs: number;
  skipped: SkipReason | null;
}

export type VaultWriteReply =
  | { status: 'written'; hash: string; size: number; modifiedMs: number }
  | { status: 'conflict'; current: VaultNoteItem }
  | { status: 'exists' };

export type VaultRenameReply =
  { status: 'renamed'; hash: string; size: number; modifiedMs: number } | { status: 'conflict' | 'exists' | 'missing' };

export type VaultTrashReply = { status: 'trashed' | 'conflict' | 'missing' };

export type VaultSaveReply =
  { status: 'written'; hash: string; size: number; modifiedMs: number } | { status: 'exists' };

export interface VaultSettings {
  attachmentFolderPath: string | null;
  newFileLocation: string | null;
  newFileFolderPath: string | null;
}

export interface VaultClient {
  readonly available: boolean;
  pick(text: PanelText): Promise<PickedVault | null>;
  list(root: string): Promise<VaultWalkEntry[]>;
  read(root: string, paths: string[]): Promise<VaultNoteItem[]>;
  write(root: string, path: string, content: string, expectedHash?: string | null): Promise<VaultWriteReply>;
  rename(root: string, from: string, to: string, expectedHash: string): Promise<VaultRenameReply>;
  trash(root: string, path: string, expectedHash: string): Promise<VaultTrashReply>;
  media(root: string): Promise<string[]>;
  readImage(root: string, path: string): Promise<ArrayBuffer>;
  mediaUrl(root: string, path: string): Promise<string>;
  settings(root: string): Promise<VaultSettings>;
  folders(root: string): Promise<string[]>;
  createFolder(root: string, path: string): Promise<{ status: 'created' | 'exists' }>;
  trashFolder(root: string, path: string): Promise<{ status: 'trashed' | 'missing' }>;
  saveMedia(root: string, path: string, bytes: Uint8Array): Promise<VaultSaveReply>;
}

const refuse =
  (text: string) =>
  (..._args: unknown[]): Promise<never> =>
    Promise.reject(new Error(text));

export class UnavailableVaultClient implements VaultClient {
  readonly available = false;
  pick;
  list;
  read;
  write;
  rename;
  trash;
  media;
  readImage;
  mediaUrl;
  settings;
  folders;
  createFolder;
  trashFolder;
  saveMedia;
  constructor(text: string) {
    const no = refuse(text);
    this.pick = no;
    this.list = no;
    this.read = no;
    this.write = no;
    this.rename = no;
    this.trash = no;
    this.media = no;
    this.readImage = no;
    this.mediaUrl = no;
    this.settings = no;
    this.folders = no;
    this.createFolder = no;
    this.trashFolder = no;
    this.saveMedia = no;
  }
}

/** How the desktop client reaches the core: JSON commands, and the raw-byte forms of two of them. */
export interface VaultTransport {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  invokeBytes(command: string, args: Record<string, unknown>): Promise<ArrayBuffer>;
  invokeRaw(command: string, body: Uint8Array, headers: Record<string, string>): Promise<unknown>;
}

/** The vault commands of the core. Roots of browser vaults are refused before any command is sent. */
export class NativeVaultClient implements VaultClient {
  readonly available = true;
  constructor(private readonly transport: VaultTransport) {}

  private call<T>(command: string, args: Record<string, unknown>): Promise<T> {
    if (typeof args.root === 'string' && args.root.startsWith(WEB_VAULT_PREFIX))
      return Promise.reject(new Error(VAULT_TEXTS.otherDevice));
    return this.transport.invoke(command, args) as Promise<T>;
  }

  private checkRoot(root: string): void {
    if (root.startsWith(WEB_VAULT_PREFIX)) throw new Error(VAULT_TEXTS.otherDevice);
  }

  pick = (text: PanelText) => this.transport.invoke('obsidian_vault_pick', { text }) as Promise<PickedVault | null>;
  list = (root: string) => this.call<VaultWalkEntry[]>('obsidian_vault_list', { root });
  read = (root: string, paths: string[]) => this.call<VaultNoteItem[]>('obsidian_vault_read', { root, paths });
  write = (root: string, path: string, content: string, expectedHash?: string | null) =>
    this.call<VaultWriteReply>('obsidian_vault_write', { root, path, content, expectedHash: expectedHash ?? null });
  rename = (root: string, from: string, to: string, expectedHash: string) =>
    this.call<VaultRenameReply>('obsidian_vault_rename', { root, from, to, expectedHash });
  trash = (root: string, path: string, expectedHash: string) =>
    this.call<VaultTrashReply>('obsidian_vault_trash', { root, path, expectedHash });
  media = (root: string) => this.call<string[]>('obsidian_vault_media', { root });
  folders = (root: string) => this.call<string[]>('obsidian_vault_folders', { root });
  createFolder = (root: string, path: string) =>
    this.call<{ status: 'created' | 'exists' }>('obsidian_vault_create_folder', { root, path });
  trashFolder = (root: string, path: string) =>
    this.call<{ status: 'trashed' | 'missing' }>('obsidian_vault_trash_folder', { root, path });
  settings = (root: string) => this.call<VaultSettings>('obsidian_vault_settings', { root });

  readImage = async (root: string, path: string) => {
    this.checkRoot(root);
    return this.transport.invokeBytes('obsidian_vault_read_image', { root, path });
  };

  saveMedia = async (root: string, path: string, bytes: Uint8Array) => {
    this.checkRoot(root);
    return (await this.transport.invokeRaw('obsidian_vault_save_media', bytes, {
      'x-vault-root': encodeURIComponent(root),
      'x-vault-path': encodeURIComponent(path),
    })) as VaultSaveReply;
  };

  mediaUrl = async (root: string, path: string) => {
    this.checkRoot(root);
    return fileSourceUrl(`${encodeURIComponent(root)}/${path}`, 'vault-file');
  };
}

// ---- the shell's transport: JSON calls, byte answers and raw bodies all go
// through the one invoke (docs/ipc.md) ----

type ShellInvoke = (
  cmd: string,
  args: Record<string, unknown> | Uint8Array,
  options?: { headers?: Record<string, string> },
) => Promise<unknown>;

export function shellTransport(invoke: ShellInvoke): VaultTransport {
  const asError = (error: unknown) =>
    error instanceof Error ? error : new Error(typeof error === 'string' ? error : JSON.stringify(error));
  const call = (command: string, args: Record<string, unknown> | Uint8Array, headers?: Record<string, string>) =>
    invoke(command, args, headers ? { headers } : undefined).catch((error: unknown) => Promise.reject(asError(error)));
  return {
    invoke: (command, args) => call(command, args),
    invokeBytes: async (command, args) => {
      const answer = await call(command, args);
      if (!(answer instanceof ArrayBuffer)) throw new Error(`${command}: the answer is not bytes`);
      return answer;
    },
    invokeRaw: (command, body, headers) => call(command, body, headers),
  };
}

// ---- vault images, embeds and attachments ----

export interface VaultWorkspaceLookup {
  /** The vault root of a note workspace (its origin's root when its kind is "obsidian"). */
  rootOf(workspaceId: string): string | undefined;
}

export const MEDIA_CACHE_MS = 30_000;
export const NOTE_IMAGE_UNSUPPORTED = 'NOTE_IMAGE_UNSUPPORTED';
export const NOTE_IMAGE_EXISTS = 'NOTE_IMAGE_EXISTS';
const MOST_NAMES = 50;

export function createVaultMedia(
  client: VaultClient,
  workspaces: VaultWorkspaceLookup,
  options: { now?: () => number; clock?: () => Date; objectUrl?: (blob: Blob) => string } = {},
) {
  const now = options.now ?? Date.now;
  const clock = options.clock ?? (() => new Date());
  const objectUrl = options.objectUrl ?? ((blob: Blob) => URL.createObjectURL(blob));
  const lists = new Map<string, { at: number; paths: string[] }>();
  const images = new Map<string, Promise<string>>();

  async function cachedVaultMedia(root: string, refresh = false): Promise<string[]> {
    const cached = lists.get(root);
    if (!refresh && cached && now() - cached.at < MEDIA_CACHE_MS) return cached.paths;
    const paths = await client.media(root);
    lists.set(root, { at: now(), paths });
    return paths;
  }

  async function find(root: string, fromPath: string, target: string): Promise<string | null> {
    return (
      resolveVaultLink(target, fromPath, await cachedVaultMedia(root)) ??
      resolveVaultLink(target, fromPath, await cachedVaultMedia(root, true))
    );
  }

  function resolveVaultImage(reference: string): Promise<string> {
    const known = images.get(reference);
    if (known) return known;
    const pending = (async () => {
      const ref = parseVaultFileRef(reference);
      const root = ref ? workspaces.rootOf(ref.workspaceId) : undefined;
      if (!ref || !root) throw new Error(NOTE_IMAGE_MISSING);
      const path = await find(root, ref.fromPath, ref.ref);
      if (!path) throw new Error(NOTE_IMAGE_MISSING);
      const bytes = await client.readImage(root, path);
      return objectUrl(new Blob([bytes], { type: imageTypeFor(path) }));
    })();
    images.set(reference, pending);
    pending.catch(() => images.delete(reference));
    return pending;
  }

  async function resolveVaultEmbed(workspaceId: string, fromPath: string, target: string) {
    const root = workspaces.rootOf(workspaceId);
    if (!root) return null;
    const path = await find(root, fromPath, target);
    return path ? { path, url: await client.mediaUrl(root, path) } : null;
  }

  function extensionOf(file: File): string | undefined {
    const match = /\.([A-Za-z0-9]+)$/.exec(file.name);
    return match ? match[1].toLowerCase() : extensionForType(file.type);
  }

  async function saveVaultAttachments(
    workspaceId: string,
    notePath: string,
    files: readonly File[],
  ): Promise<string[]> {
    const root = workspaces.rootOf(workspaceId);
    if (!root) throw new Error(NOTE_IMAGE_MISSING);
    const folder = (await client.settings(root)).attachmentFolderPath ?? null;
    const embeds: string[] = [];
    for (const file of files) {
      const extension = extensionOf(file);
      if (!extension || !ACCEPTED_EXTENSIONS.has(extension)) throw new Error(NOTE_IMAGE_UNSUPPORTED);
      const name = file.name === '' || file.name === 'image.png' ? pastedImageName(clock(), extension) : file.name;
      const dot = name.lastIndexOf('.');
      const [stem, suffix] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, `.${extension}`];
      const bytes = new Uint8Array(await file.arrayBuffer());
      let saved: string | undefined;
      for (let n = 0; n < MOST_NAMES && saved === undefined; n += 1) {
        const candidate = n === 0 ? `${stem}${suffix}` : `${stem} ${n}${suffix}`;
        const reply = await client.saveMedia(root, vaultAttachmentPath(folder, notePath, candidate), bytes);
        if (reply.status === 'written') saved = candidate;
      }
      if (saved === undefined) throw new Error(NOTE_IMAGE_EXISTS);
      lists.delete(root);
      const path = vaultAttachmentPath(folder, notePath, saved);
      const sameName = (await cachedVaultMedia(root, true)).some(
        (other) => other !== path && other.slice(other.lastIndexOf('/') + 1).toLowerCase() === saved.toLowerCase(),
      );
      embeds.push(`![[${sameName ? path : saved}]]`);
    }
    return embeds;
  }

  return { cachedVaultMedia, resolveVaultImage, resolveVaultEmbed, saveVaultAttachments };
}

export type VaultMedia = ReturnType<typeof createVaultMedia>;

// ---- choosing the client ----

let chosen: VaultClient | undefined;

export interface VaultEnvironment {
  desktop: boolean;
  transport?: VaultTransport;
  browser?: () => VaultClient | undefined;
}

/** The client for this run, chosen once: the core in the desktop program, handles in a capable browser. */
export function vaultClient(environment: VaultEnvironment): VaultClient {
  if (chosen) return chosen;
  if (environment.desktop && environment.transport) chosen = new NativeVaultClient(environment.transport);
  else chosen = environment.browser?.() ?? new UnavailableVaultClient(VAULT_TEXTS.noBrowserAccess);
  return chosen;
}

/** Forgets the chosen client (tests). */
export function resetVaultClient(): void {
  chosen = undefined;
}
