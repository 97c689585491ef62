// Videos placed in notes: stored by the core beside note images (the
// "note_video_save" command takes the bytes as a raw body) and written into
// the note as an image line whose source is "zarp-video:" and the video's id.
//
// Playing them: WebKitGTK's media player fetches only http(s) and blob
// addresses, so it cannot read "note-video:" or "vault-file:" itself. The page
// gathers the scheme's answer, range by range (the schemes answer at most
// 4 MiB at a time), into a Blob and plays that; the scheme still serves every
// byte, with the store's checks.
import { blobBytes } from './noteImages';

export const VIDEO_REF_PREFIX = 'zarp-video:';
export const NOTE_VIDEO_INVALID = 'NOTE_VIDEO_INVALID';
export const NOTE_VIDEO_TOO_LARGE = 'NOTE_VIDEO_TOO_LARGE';
export const MAX_VIDEO_FILE_BYTES = 209_715_200;

export const VIDEO_TYPES = ['video/mp4', 'video/quicktime', 'video/webm'] as const;
export type VideoMime = (typeof VIDEO_TYPES)[number];

const UUID = '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}';
const VIDEO_REF = new RegExp(`^zarp-video:(${UUID})$`);
const EXTENSION_TYPES: Record<string, VideoMime> = {
  mp4: 'video/mp4',
  m4v: 'video/mp4',
  mov: 'video/quicktime',
  webm: 'video/webm',
};
// Vault attachments the player may take (the vault's media table also has "ogv").
const VAULT_VIDEO_EXTENSIONS = new Set(['mp4', 'm4v', 'mov', 'webm', 'ogv']);

/** The id of a whole "zarp-video:" reference, or nothing. */
export function videoRefId(source: string): string | undefined {
  return VIDEO_REF.exec(source)?.[1];
}

/** The "zarp-video:" source of a whole video line ("![name](zarp-video:<id>)"), or nothing. */
export function videoLineSource(line: string): string | undefined {
  const source = /^!\[[^\]]*\]\(([^\s)]+)\)$/.exec(line.trim())?.[1];
  return source !== undefined && videoRefId(source) !== undefined ? source : undefined;
}

const extensionOf = (name: string) => /\.([^./]+)$/.exec(name)?.[1].toLowerCase();

/** The type a file says it has (one of the three), or, without one, the type of its name's extension. */
export function videoMimeFor(type: string, name: string): VideoMime | undefined {
  if (type !== '') return (VIDEO_TYPES as readonly string[]).includes(type) ? (type as VideoMime) : undefined;
  const extension = extensionOf(name);
  return extension ? EXTENSION_TYPES[extension] : undefined;
}

/** Whether a file is a video a note can hold (by its type, else its name). */
export function isNoteVideoFile(file: File): boolean {
  return videoMimeFor(file.type, file.name) !== undefined || file.type.startsWith('video/');
}

/** Whether a vault embed's target names a video. */
export function isVaultVideoTarget(target: string): boolean {
  const extension = extensionOf(target.split('|')[0].split('#')[0].trim());
  return extension !== undefined && VAULT_VIDEO_EXTENSIONS.has(extension);
}

export interface NoteVideosDeps {
  /** Stores the bytes under the id (the core checks type, size and signature again). */
  save(id: string, mime: VideoMime, bytes: Uint8Array): Promise<void>;
  newId?: () => string;
}

function altText(name: string): string {
  return name.replace(/[[\]\\\r\n]/g, ' ');
}

export function createNoteVideos(deps: NoteVideosDeps) {
  const newId = deps.newId ?? (() => crypto.randomUUID());

  /** One note line per file, in order; the first file that cannot be stored fails the call. */
  async function insertNoteVideos(files: readonly File[]): Promise<string[]> {
    const lines: string[] = [];
    for (const file of files) {
      const mime = videoMimeFor(file.type, file.name);
      if (!mime || file.size === 0) throw new Error(NOTE_VIDEO_INVALID);
      if (file.size > MAX_VIDEO_FILE_BYTES) throw new Error(NOTE_VIDEO_TOO_LARGE);
      const id = newId();
      await deps.save(id, mime, await blobBytes(file));
      lines.push(`![${altText(file.name)}](${VIDEO_REF_PREFIX}${id})`);
    }
    return lines;
  }

  return { insertNoteVideos };
}

export type NoteVideos = ReturnType<typeof createNoteVideos>;

type RawInvoke = (cmd: string, body: Uint8Array, options: { headers: Record<string, string> }) => Promise<unknown>;

/** The core's video store: the bytes as the raw body, id and type as headers. */
export function desktopVideoSave(invoke: RawInvoke): NoteVideosDeps['save'] {
  return async (id, mime, bytes) => {
    await invoke('note_video_save', bytes, { headers: { 'x-video-id': id, 'x-video-mime': mime } });
  };
}

const CONTENT_RANGE = /^bytes (\d+)-(\d+)\/(\d+)$/;

export interface GatherOptions {
  fetch?: typeof fetch;
  /** Bytes gathered so far and the whole size, after each range. */
  onProgress?: (loaded: number, total: number) => void;
  signal?: AbortSignal;
}

/**
 * The whole body of a scheme's media file as a Blob, asked for range after range from byte 0. An answer without
 * a range (200) is the whole file; a range that does not continue where the last one ended fails, as does any
 * other status.
 */
export async function gatherSchemeMedia(url: string, options: GatherOptions = {}): Promise<Blob> {
  const get = options.fetch ?? fetch;
  const parts: ArrayBuffer[] = [];
  let loaded = 0;
  let total = Number.POSITIVE_INFINITY;
  let type = '';
  while (loaded < total) {
    const response = await get(url, { headers: { Range: `bytes=${loaded}-` }, signal: options.signal });
    if (response.status === 200) {
      const whole = await response.blob();
      options.onProgress?.(whole.size, whole.size);
      return whole;
    }
    if (response.status !== 206) throw new Error(`${url}: ${response.status}`);
    const range = CONTENT_RANGE.exec(response.headers.get('Content-Range') ?? '');
    if (!range || Number(range[1]) !== loaded) throw new Error(`${url}: unexpected range`);
    const bytes = await response.arrayBuffer();
    if (bytes.byteLength !== Number(range[2]) - loaded + 1) throw new Error(`${url}: short range`);
    type = response.headers.get('Content-Type') ?? type;
    total = Number(range[3]);
    parts.push(bytes);
    loaded += bytes.byteLength;
    options.onProgress?.(loaded, total);
  }
  return new Blob(parts, { type });
}
