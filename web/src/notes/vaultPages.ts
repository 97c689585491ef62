// The notes of connected vaults as pages that links reach: a wiki link names a
// vault note by its file name, the way the vault's own editor writes it
// ("[[Plan]]", "[[Plan#Goals|the plan]]", "[[Projects/Plan]]"), and a vault
// note's references are found in the other notes of its vault as well as in
// the workspace's own pages.
import { documentFromMarkdown, type NoteBlock } from './blocks';
import type { Resolver } from './links';
import type { ReferenceSource } from './references';
import { noteWorkspacesOf, vaultNotesOf, vaultRootOf, type VaultNote } from './vaultSync';
import { isMarkdownName, resolveVaultLink } from './vault/vaultPaths';

export interface VaultPage {
  workspaceId: string;
  path: string;
  title: string;
  note: VaultNote;
}

/** The notes of every connected vault, vault by vault in the workspace's order. */
export function vaultPagesOf(noteWorkspaces: readonly unknown[]): VaultPage[] {
  return noteWorkspacesOf(noteWorkspaces)
    .filter((w) => vaultRootOf(w) !== undefined)
    .flatMap((w) => vaultNotesOf(w).map((note) => ({ workspaceId: w.id, path: note.path, title: note.title, note })));
}

/** The key of a vault note among link keys and reference sources. */
export const vaultPageKey = (workspaceId: string, path: string) =>
  `vault:${encodeURIComponent(workspaceId)}:${encodeURIComponent(path)}`;

/** The vault note of a key, or undefined when the key names none. */
export function parseVaultPageKey(key: string): { workspaceId: string; path: string } | undefined {
  const match = /^vault:([^:]*):([^:]*)$/.exec(key);
  if (!match) return undefined;
  try {
    return { workspaceId: decodeURIComponent(match[1]), path: decodeURIComponent(match[2]) };
  } catch {
    return undefined;
  }
}

/** The file a link title names: what stands before a heading ("#") or an alias ("|"), as a Markdown file. */
function linkedFile(title: string): string | undefined {
  const target = title.split('|')[0].split('#')[0].trim();
  if (target === '') return undefined;
  return isMarkdownName(target) ? target : `${target}.md`;
}

/**
 * The vault note a link title names, seen from `from` (a note of a vault, whose
 * own vault is searched first), else in the vaults in order.
 */
export function vaultPageOf(
  title: string,
  pages: readonly VaultPage[],
  from?: { workspaceId: string; path: string },
): VaultPage | undefined {
  const file = linkedFile(title);
  if (!file) return undefined;
  const vaults = [...new Set(pages.map((page) => page.workspaceId))];
  if (from) vaults.sort((a, b) => Number(b === from.workspaceId) - Number(a === from.workspaceId));
  for (const workspaceId of vaults) {
    const inVault = pages.filter((page) => page.workspaceId === workspaceId);
    const fromPath = from?.workspaceId === workspaceId ? from.path : '';
    const path = resolveVaultLink(
      file,
      fromPath,
      inVault.map((page) => page.path),
    );
    const found = path === null ? undefined : inVault.find((page) => page.path === path);
    if (found) return found;
  }
  return undefined;
}

/** Titles seen from a vault note: its vault's notes first, then as the workspace resolves them. */
function vaultResolver(base: Resolver, inVault: readonly VaultPage[], from: VaultPage): Resolver {
  // A long note names the same few pages many times: each title is looked up once.
  const known = new Map<string, string>();
  return {
    notesByTitle: base.notesByTitle,
    entitiesByTitle: base.entitiesByTitle,
    resolve(title) {
      let key = known.get(title);
      if (key === undefined) {
        const page = vaultPageOf(title, inVault, from);
        key = page ? vaultPageKey(page.workspaceId, page.path) : base.resolve(title);
        known.set(title, key);
      }
      return key;
    },
  };
}

const parsed = new WeakMap<VaultNote, NoteBlock[]>();

function blocksOf(note: VaultNote): NoteBlock[] {
  let blocks = parsed.get(note);
  if (!blocks) parsed.set(note, (blocks = documentFromMarkdown(note.body).blocks));
  return blocks;
}

/** The notes of one vault as reference sources, each reading its links as the vault does. */
export function vaultReferenceSources(
  pages: readonly VaultPage[],
  workspaceId: string,
  base: Resolver,
): ReferenceSource[] {
  const inVault = pages.filter((page) => page.workspaceId === workspaceId);
  return inVault.map((page) => ({
    key: vaultPageKey(page.workspaceId, page.path),
    title: page.title,
    blocks: blocksOf(page.note),
    resolver: vaultResolver(base, inVault, page),
  }));
}
