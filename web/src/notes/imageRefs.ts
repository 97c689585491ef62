// Image references in note text ("zarp-image:" and an image id, optionally a
// crop) and the image line syntax: what note text says about images, with no
// storage involved.

export const IMAGE_REF_PREFIX = 'zarp-image:';
export const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif'] as const;
export type ImageMime = (typeof IMAGE_TYPES)[number];

const UUID = '[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}';
const IMAGE_REF = new RegExp(`^zarp-image:(${UUID})(?:#crop=[0-9.,]+)?$`);
const CROP = /#crop=[0-9.,]+$/;
const DATA_URL = /^data:image\/(?:png|jpeg|webp|gif);base64,[A-Za-z0-9+/]*={0,2}$/;
const HTTP_URL = /^https?:\/\/(?:[^\s/@:?#\\[\]]+|\[[0-9A-Fa-f:.]+\])(?::[0-9]{1,5})?(?:[/?#][^\s\\]*)?$/;

/** The id of a whole reference, or nothing. */
export function imageRefId(source: string): string | undefined {
  return IMAGE_REF.exec(source)?.[1];
}

/** The ids after every "zarp-image:" (36 characters of hex digits and hyphens), once each, in order. */
export function referencedImageIds(text: string): string[] {
  const ids = new Set<string>();
  for (const match of text.matchAll(/zarp-image:([0-9a-f-]{36})/g)) ids.add(match[1]);
  return [...ids];
}

/** The type a file says it has (one of the four), or, without one, the type of its name's extension. */
export function imageMimeFor(type: string, name: string): ImageMime | undefined {
  if (type !== '') return (IMAGE_TYPES as readonly string[]).includes(type) ? (type as ImageMime) : undefined;
  const extension = /\.([^.]+)$/.exec(name)?.[1].toLowerCase();
  if (extension === 'png') return 'image/png';
  if (extension === 'jpg' || extension === 'jpeg') return 'image/jpeg';
  if (extension === 'webp') return 'image/webp';
  if (extension === 'gif') return 'image/gif';
  return undefined;
}

/** The type the first bytes announce, or nothing. */
export function sniffImageMime(bytes: Uint8Array): ImageMime | undefined {
  const ascii = (from: number, to: number) => String.fromCharCode(...bytes.subarray(from, to));
  const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  if (bytes.length >= 8 && png.every((b, i) => bytes[i] === b)) return 'image/png';
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  if (ascii(0, 6) === 'GIF87a' || ascii(0, 6) === 'GIF89a') return 'image/gif';
  if (bytes.length >= 12 && ascii(0, 4) === 'RIFF' && ascii(8, 12) === 'WEBP') return 'image/webp';
  return undefined;
}

export function stripCrop(source: string): string {
  return source.replace(CROP, '');
}

export function isDataImageUrl(source: string): boolean {
  return DATA_URL.test(source);
}

/** A reference, a data URL of the four types, or an http(s) URL. */
export function isImageSource(source: string): boolean {
  return imageRefId(source) !== undefined || DATA_URL.test(source) || HTTP_URL.test(source);
}

export interface ImageLine {
  alt: string;
  src: string;
  width?: number;
  align?: 'left' | 'center' | 'right';
  crop?: string;
}

/** A line that is exactly one Markdown image of a valid source, with the alt's width and alignment. */
export function parseImageLine(line: string): ImageLine | undefined {
  const match = /^!\[([^\]]*)\]\(([^\s)]+)\)$/.exec(line.trim());
  if (!match) return undefined;
  const src = match[2];
  if (!isImageSource(stripCrop(src))) return undefined;
  let alt = match[1];
  const parsed: ImageLine = { alt, src };
  const align = /\|(left|center|right)$/.exec(alt);
  if (align) {
    parsed.align = align[1] as ImageLine['align'];
    alt = alt.slice(0, align.index);
  }
  const width = /\|([0-9]{1,5})$/.exec(alt);
  if (width) {
    parsed.width = Number(width[1]);
    alt = alt.slice(0, width.index);
  }
  parsed.alt = alt;
  const crop = /#crop=([0-9.,]+)$/.exec(src);
  if (crop) parsed.crop = crop[1];
  return parsed;
}
