// Note images on the front end: files inserted as references to the image
// store, references turned into what a web view can load, images carried
// inline on export and stored on import. The store is the core's on the
// desktop; the backend is passed in so that the same code serves a browser.
import { base64ToBytes, bytesToBase64 } from '../shell/base64';
import {
  IMAGE_REF_PREFIX,
  imageMimeFor,
  imageRefId,
  isDataImageUrl,
  isImageSource,
  parseImageLine,
  sniffImageMime,
  stripCrop,
  type ImageMime,
} from './imageRefs';

export const NOTE_IMAGE_INVALID = 'NOTE_IMAGE_INVALID';
export const NOTE_IMAGE_MISSING = 'NOTE_IMAGE_MISSING';
export const NOTE_IMAGE_PENDING = 'NOTE_IMAGE_PENDING';
export const MAX_IMAGE_FILE_BYTES = 10_485_760;
export const MAX_INLINE_BASE64 = 14_680_064;

export interface ImageAsset {
  mime: string;
  data: string;
}

/** Where images are kept for an owner: the core on the desktop, the browser's store elsewhere. */
export interface NoteImageBackend {
  save(owner: string, id: string, asset: ImageAsset): Promise<void>;
  read(owner: string, id: string): Promise<ImageAsset>;
  /** A URL the web view loads the image from (desktop only). */
  url?: (id: string) => string;
}

export type DownloadStatus = 'stored' | 'pending' | 'unavailable';

export interface NoteImagesDeps {
  backend: NoteImageBackend;
  owner: () => string;
  /** The cloud's copy of a missing image (the image sync's fetchRemote). */
  fetchRemote: (id: string) => Promise<DownloadStatus>;
  now?: () => number;
  newId?: () => string;
  /** An object URL for a "vault-file:" image (the vault client's business). */
  vaultImage?: (reference: string) => Promise<string>;
}

/** The URL under which the desktop's web view asks an application scheme for a text. */
export function fileSourceUrl(text: string, scheme: 'note-image' | 'note-video' | 'vault-file'): string {
  return `${scheme}://localhost/${encodeURIComponent(text)}`;
}

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));

function altText(name: string): string {
  return name.replace(/[[\]\\\r\n]/g, ' ');
}

/** The bytes of a file or blob (FileReader: every page context has it). */
export function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error(NOTE_IMAGE_INVALID));
    reader.readAsArrayBuffer(blob);
  });
}

async function fileBase64(file: Blob): Promise<string> {
  return bytesToBase64(await blobBytes(file));
}

export function createNoteImages(deps: NoteImagesDeps) {
  const now = deps.now ?? Date.now;
  const newId = deps.newId ?? (() => crypto.randomUUID());

  async function checkedFile(file: File): Promise<ImageMime> {
    const mime = imageMimeFor(file.type, file.name);
    if (!mime || file.size === 0 || file.size > MAX_IMAGE_FILE_BYTES) throw new Error(NOTE_IMAGE_INVALID);
    const head = await blobBytes(file.slice(0, 12));
    if (sniffImageMime(head) !== mime) throw new Error(NOTE_IMAGE_INVALID);
    return mime;
  }

  /** One Markdown image line per file, in order; the first invalid file fails the call. */
  async function insertNoteImages(files: readonly File[]): Promise<string[]> {
    return Promise.all(
      files.map(async (file) => {
        const mime = await checkedFile(file);
        const data = await fileBase64(file);
        const id = newId();
        await deps.backend.save(deps.owner(), id, { mime, data });
        return `![${altText(file.name)}](${IMAGE_REF_PREFIX}${id})`;
      }),
    );
  }

  async function ensureRemoteImage(id: string): Promise<void> {
    const status = await deps.fetchRemote(id);
    if (status === 'pending') throw new Error(NOTE_IMAGE_PENDING);
    if (status !== 'stored') throw new Error(NOTE_IMAGE_MISSING);
  }

  async function noteImageDataUrl(source: string): Promise<string> {
    const id = imageRefId(source);
    if (id === undefined) {
      if (isImageSource(source)) return source;
      throw new Error(NOTE_IMAGE_INVALID);
    }
    let asset: ImageAsset;
    try {
      asset = await deps.backend.read(deps.owner(), id);
    } catch (error) {
      if (!failureText(error).includes(NOTE_IMAGE_MISSING)) throw error;
      await ensureRemoteImage(id);
      asset = await deps.backend.read(deps.owner(), id);
    }
    const url = `data:${asset.mime};base64,${asset.data}`;
    if (!isImageSource(url)) throw new Error(NOTE_IMAGE_INVALID);
    return url;
  }

  /** What a web view can load for a source (vault files are the vault client's). */
  async function noteImageSource(source: string): Promise<string> {
    if (source.startsWith('vault-file:')) {
      if (!deps.vaultImage) throw new Error(NOTE_IMAGE_MISSING);
      return deps.vaultImage(source);
    }
    const id = imageRefId(source);
    if (id !== undefined && deps.backend.url) return deps.backend.url(id);
    return noteImageDataUrl(source);
  }

  /** A fresh source for one that failed to load, after asking the cloud. */
  async function reloadNoteImage(source: string): Promise<string> {
    const id = imageRefId(source);
    if (source.startsWith('vault-file:') || id === undefined) throw new Error(NOTE_IMAGE_MISSING);
    if (deps.backend.url) {
      await ensureRemoteImage(id);
      return `${deps.backend.url(id)}?v=${now()}`;
    }
    return noteImageDataUrl(source);
  }

  /** Export: sized image lines as HTML tags, then every reference as its data URL. */
  async function inlineNoteImages(markdown: string): Promise<string> {
    let fenced = false;
    const lines = markdown.split('\n').map((line) => {
      if (/^\s*(```|~~~)/.test(line)) {
        fenced = !fenced;
        return line;
      }
      if (fenced) return line;
      const image = parseImageLine(line);
      if (!image || (image.width === undefined && image.align === undefined)) return line;
      const escape = (text: string) => text.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
      let tag = `<img src="${escape(stripCrop(image.src))}" alt="${escape(image.alt)}"`;
      if (image.width !== undefined) tag += ` width="${image.width}"`;
      if (image.align !== undefined) tag += ` align="${image.align}"`;
      return `${tag}>`;
    });
    let text = lines.join('\n');
    const refs = [...new Set([...text.matchAll(/zarp-image:[0-9a-f-]{36}/g)].map((m) => m[0]))];
    for (const ref of refs) {
      const url = await noteImageDataUrl(ref);
      text = text.split(ref).join(url);
    }
    return text;
  }

  /** Import: every inline data URL of the four types stored and replaced by a reference. */
  async function storeInlineImages(markdown: string): Promise<string> {
    const urls = [...new Set(markdown.match(/data:image\/(?:png|jpeg|webp|gif);base64,[A-Za-z0-9+/]*={0,2}/g) ?? [])];
    let text = markdown;
    for (const url of urls) {
      if (!isDataImageUrl(url)) continue;
      const comma = url.indexOf(',');
      const data = url.slice(comma + 1);
      if (data === '' || data.length > MAX_INLINE_BASE64) throw new Error(NOTE_IMAGE_INVALID);
      let bytes: Uint8Array;
      try {
        bytes = base64ToBytes(data);
      } catch {
        throw new Error(NOTE_IMAGE_INVALID);
      }
      const type = url.slice('data:'.length, url.indexOf(';'));
      const [line] = await insertNoteImages([new File([bytes], 'image', { type })]);
      const ref = /\((zarp-image:[^)]+)\)$/.exec(line)![1];
      text = text.split(url).join(ref);
    }
    return text;
  }

  return {
    insertNoteImages,
    noteImageDataUrl,
    noteImageSource,
    reloadNoteImage,
    inlineNoteImages,
    storeInlineImages,
    ensureRemoteImage,
  };
}

export type NoteImages = ReturnType<typeof createNoteImages>;

/** The core's image store, through its two commands and the "note-image" scheme. */
export function desktopImageBackend(
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>,
): NoteImageBackend {
  return {
    save: async (_owner, id, asset) => {
      await invoke('note_image_save', { id, asset });
    },
    read: async (_owner, id) => (await invoke('note_image_read', { id })) as ImageAsset,
    url: (id) => fileSourceUrl(id, 'note-image'),
  };
}
