// The notes area's services for this page, made once: the vault client of
// this run, vault images and attachments over it, note images over the core's
// store, note videos over its video store, and the image sync of the
// signed-in owner.
import { requestCloud } from '../../cloud/requestCloud';
import { invoke, isDesktopShell } from '../../ipc';
import type { WorkspaceStore } from '../../workspace/store';
import { currentWorkspaceOwner } from '../../workspace/owner';
import {
  createNoteImages,
  desktopImageBackend,
  fileSourceUrl,
  NOTE_IMAGE_MISSING,
  type NoteImages,
} from '../noteImages';
import { createNoteVideos, desktopVideoSave, isNoteVideoFile, videoRefId } from '../noteVideos';
import { createPageImageSync } from '../pageImages';
import { browserVaultClient } from '../vault/browserVault';
import { createVaultMedia, shellTransport, vaultClient, type VaultClient, type VaultMedia } from '../vault/vaultClient';
import { noteWorkspacesOf, vaultRootOf } from '../vaultSync';

export interface NotesServices {
  vault: VaultClient;
  media: VaultMedia;
  images: NoteImages;
  /** The note lines of pasted or dropped files, in order: videos to the video store, the rest as images. */
  insertNoteFiles: (files: readonly File[]) => Promise<string[]>;
  /** The "note-video" address of a "zarp-video:" source. */
  noteVideoSource: (source: string) => Promise<string>;
  /** The "vault-file" address of a vault note's embedded video. */
  vaultVideoSource: (workspaceId: string, notePath: string, target: string) => Promise<string>;
  sync: ReturnType<typeof createPageImageSync>;
}

const made = new WeakMap<WorkspaceStore, NotesServices>();

export function notesServices(store: WorkspaceStore): NotesServices {
  const known = made.get(store);
  if (known) return known;
  const desktop = isDesktopShell();
  const vault = vaultClient({
    desktop,
    transport: desktop ? shellTransport(invoke) : undefined,
    browser: browserVaultClient,
  });
  const media = createVaultMedia(vault, {
    rootOf: (id) => vaultRootOf(noteWorkspacesOf(store.getState().noteWorkspaces).find((w) => w.id === id)),
  });
  const sync = createPageImageSync({
    store,
    desktop,
    invoke: (command, args) => invoke(command, args),
    // The "missing" question goes through the core's cloud_request on the
    // desktop; a plain browser has no cloud client in this build.
    request: requestCloud,
    storage: window.localStorage,
  });
  const images = createNoteImages({
    backend: desktop
      ? desktopImageBackend((command, args) => invoke(command, args))
      : {
          save: () => Promise.reject(new Error(NOTE_IMAGE_MISSING)),
          read: () => Promise.reject(new Error(NOTE_IMAGE_MISSING)),
        },
    owner: () => currentWorkspaceOwner(store.getState()),
    fetchRemote: (id) => sync.fetchRemote(id),
    vaultImage: (reference) => media.resolveVaultImage(reference),
  });
  const videos = createNoteVideos({
    save: desktop ? desktopVideoSave(invoke) : () => Promise.reject(new Error(NOTE_IMAGE_MISSING)),
  });
  const insertNoteFiles = async (files: readonly File[]) => {
    const lines: string[] = [];
    for (const file of files)
      lines.push(
        ...(isNoteVideoFile(file) ? await videos.insertNoteVideos([file]) : await images.insertNoteImages([file])),
      );
    return lines;
  };
  const noteVideoSource = async (source: string) => {
    const id = videoRefId(source);
    if (!desktop || id === undefined) throw new Error(NOTE_IMAGE_MISSING);
    return fileSourceUrl(id, 'note-video');
  };
  const vaultVideoSource = async (workspaceId: string, notePath: string, target: string) => {
    const found = await media.resolveVaultEmbed(workspaceId, notePath, target);
    if (!found) throw new Error(NOTE_IMAGE_MISSING);
    return found.url;
  };
  const services = { vault, media, images, insertNoteFiles, noteVideoSource, vaultVideoSource, sync };
  made.set(store, services);
  return services;
}
