// Images attached to a chat message: checked when attached (type, size, the
// bytes being what the type says), sent with the turn in the form the run
// reads ({ mimeType, data } in base64), and shown as small JPEG previews. An
// image belongs to the account, chat and assistant it was attached under and
// is refused once any of them changed.
import { IMAGE_TYPES, imageMimeFor, sniffImageMime, type ImageMime } from '../notes/imageRefs';
import { blobBytes } from '../notes/noteImages';
import { bytesToBase64 } from '../shell/base64';
import type { Locale } from '../shell/i18n';
import { assistantOf } from './assistant';
import { chatText } from './texts';

/** The most one image may hold; the run refuses more. */
export const MAX_CHAT_IMAGE_BYTES = 5_242_880;
/** Previews fit this many pixels on their longer side. */
export const PREVIEW_SIDE = 256;
const PREVIEW_QUALITY = 0.75;

export interface ChatImage {
  id: string;
  mimeType: ImageMime;
  /** The image's bytes in base64. */
  data: string;
  /** A JPEG data URL, or empty where the page cannot draw one. */
  preview: string;
  /** What it was attached under (imageOwner). */
  owner: string;
}

/** A refused image; its message is the text to show. */
export class ImageRefused extends Error {}

/** The account, chat and assistant an image belongs to. */
export function imageOwner(state: { owner: string | null; agent: unknown }, threadId: string): string {
  return JSON.stringify([state.owner, threadId, assistantOf(state.agent)]);
}

/** The size of a preview: the image scaled down (never up) to PREVIEW_SIDE on its longer side. */
export function previewSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, PREVIEW_SIDE / Math.max(width, height, 1));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

/** A JPEG preview of the image, or empty where the page has no way to draw it. */
export async function jpegPreview(file: Blob): Promise<string> {
  if (typeof createImageBitmap !== 'function' || typeof document === 'undefined') return '';
  try {
    const bitmap = await createImageBitmap(file);
    const size = previewSize(bitmap.width, bitmap.height);
    const canvas = document.createElement('canvas');
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext('2d');
    if (!context) return '';
    context.drawImage(bitmap, 0, 0, size.width, size.height);
    bitmap.close();
    return canvas.toDataURL('image/jpeg', PREVIEW_QUALITY);
  } catch {
    return '';
  }
}

/** Checks and reads one attached file; throws ImageRefused with the text to show. */
export async function readChatImage(
  file: File,
  owner: string,
  locale: Locale,
  preview: (file: Blob) => Promise<string> = jpegPreview,
): Promise<ChatImage> {
  const mimeType = imageMimeFor(file.type, file.name);
  if (!mimeType || !(IMAGE_TYPES as readonly string[]).includes(mimeType))
    throw new ImageRefused(chatText('image_type', locale));
  if (file.size === 0) throw new ImageRefused(chatText('image_invalid', locale));
  if (file.size > MAX_CHAT_IMAGE_BYTES) throw new ImageRefused(chatText('image_too_large', locale));
  const bytes = await blobBytes(file);
  // A file named or typed as an image whose bytes are something else.
  if (sniffImageMime(bytes.subarray(0, 12)) !== mimeType) throw new ImageRefused(chatText('image_invalid', locale));
  return {
    id: crypto.randomUUID(),
    mimeType,
    data: bytesToBase64(bytes),
    preview: await preview(file),
    owner,
  };
}

/** The images in the run's form; throws ImageRefused when one was attached under another owner. */
export function imagesForTurn(
  images: readonly ChatImage[],
  owner: string,
  locale: Locale,
): { mimeType: string; data: string }[] {
  if (images.some((image) => image.owner !== owner)) throw new ImageRefused(chatText('image_owner_changed', locale));
  return images.map(({ mimeType, data }) => ({ mimeType, data }));
}
