// The rules of vault paths that the core and the browser client share: which
// relative paths are allowed, which names are notes, media or skipped, how an
// embed target is found among the vault's files, where a saved attachment goes,
// and the "vault-file:" reference that notes write for an embedded image.

export const VAULT_TEXTS = {
  invalidPath: 'Obsidian 库中的文件路径无效',
  missingVault: '找不到 Obsidian 库文件夹',
  readFailed: '读取 Obsidian 库失败',
  writeFailed: '写入 Obsidian 库失败',
  notRegularFile: 'Obsidian 库中的同名位置不是普通文件',
  tooLarge: '笔记超过 16 MB，无法写入 Obsidian 库',
  tooManyFiles: 'Obsidian 库中的 Markdown 文件超过 20000 个',
  tooManyReads: '一次读取的 Obsidian 笔记过多',
  trashFailed: '无法将 Obsidian 笔记移到废纸篓',
  renameFailed: '重命名 Obsidian 笔记失败',
  imageFailed: '无法读取 Obsidian 库中的图片',
  grantFailed: '无法保存 Obsidian 库授权',
  otherDevice: '这个 Obsidian 库是在另一台设备或浏览器里连接的',
  regrant: '需要重新允许 Zarp 访问 Obsidian 库文件夹',
  noBrowserAccess: '当前浏览器不能访问本地文件夹，请使用 Chrome 或 Edge',
  macOnly: 'Obsidian 库同步仅支持桌面版',
} as const;

export const WEB_VAULT_PREFIX = 'web-vault:';
export const VAULT_FILE_PREFIX = 'vault-file:';

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

/** The segments of a relative vault path; throws the invalid-path text for anything else. */
export function validateVaultPath(path: string, markdown: boolean): string[] {
  const fail = () => {
    throw new Error(VAULT_TEXTS.invalidPath);
  };
  if (path === '' || utf8Length(path) > 4096) fail();
  if (path.includes('\\') || path.includes('\0')) fail();
  if (path.startsWith('/')) fail();
  const segments = path.split('/');
  if (segments.some((s) => s === '' || s.startsWith('.') || s === 'node_modules')) fail();
  if (markdown && !isMarkdownName(segments[segments.length - 1])) fail();
  return segments;
}

export const isMarkdownName = (name: string) => utf8Length(name) >= 4 && name.toLowerCase().endsWith('.md');
export const isSkippedName = (name: string) => name.startsWith('.') || name === 'node_modules';

// prettier-ignore
const MEDIA_TYPES: Record<string, string> = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp',
  bmp: 'image/bmp', svg: 'image/svg+xml', avif: 'image/avif', heic: 'image/heic', heif: 'image/heif',
  mp4: 'video/mp4', m4v: 'video/mp4', mov: 'video/quicktime', webm: 'video/webm', ogv: 'video/ogg',
  mp3: 'audio/mpeg', m4a: 'audio/mp4', wav: 'audio/wav', ogg: 'audio/ogg', aac: 'audio/aac',
  flac: 'audio/flac', pdf: 'application/pdf',
};

export function mediaTypeFor(name: string): string | undefined {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? undefined : MEDIA_TYPES[name.slice(dot + 1).toLowerCase()];
}

export const ACCEPTED_EXTENSIONS = new Set(Object.keys(MEDIA_TYPES));

// prettier-ignore
const ATTACHMENT_EXTENSIONS: Record<string, string> = {
  'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/webp': 'webp', 'image/heic': 'heic',
  'image/heif': 'heif', 'image/avif': 'avif', 'image/bmp': 'bmp', 'video/mp4': 'mp4', 'video/quicktime': 'mov',
  'video/webm': 'webm', 'audio/mpeg': 'mp3', 'audio/mp4': 'm4a', 'audio/x-m4a': 'm4a', 'audio/wav': 'wav',
  'audio/x-wav': 'wav', 'audio/ogg': 'ogg', 'audio/flac': 'flac', 'audio/aac': 'aac', 'application/pdf': 'pdf',
};

export const extensionForType = (type: string): string | undefined => ATTACHMENT_EXTENSIONS[type];

const IMAGE_SUFFIXES = ['.png', '.jpg', '.jpeg', '.gif', '.webp', '.heic', '.heif', '.avif', '.bmp', '.svg'];

export function isImageName(name: string): boolean {
  const lower = name.toLowerCase();
  return IMAGE_SUFFIXES.some((suffix) => lower.length > suffix.length && lower.endsWith(suffix));
}

/** The image type of a path for showing it, or "" when it is not an image. */
export function imageTypeFor(path: string): string {
  const name = path.slice(path.lastIndexOf('/') + 1);
  return isImageName(name) ? (mediaTypeFor(name) ?? '') : '';
}

/** Joins segments, dropping "." and empty ones; ".." removes the previous one; above the root gives nothing. */
function normalise(segments: readonly string[]): string | undefined {
  const out: string[] = [];
  for (const s of segments) {
    if (s === '' || s === '.') continue;
    if (s === '..') {
      if (out.length === 0) return undefined;
      out.pop();
    } else out.push(s);
  }
  return out.join('/');
}

const folderOf = (path: string) => (path.includes('/') ? path.slice(0, path.lastIndexOf('/')) : '');
const lastSegment = (path: string) => path.slice(path.lastIndexOf('/') + 1);

/** The vault path a link target names, seen from the note at `fromPath`, or null. */
export function resolveVaultLink(target: string, fromPath: string, paths: readonly string[]): string | null {
  const wanted = target.replace(/^\/+/, '');
  const byLower = new Map<string, string>();
  for (const path of paths) if (!byLower.has(path.toLowerCase())) byLower.set(path.toLowerCase(), path);
  if (wanted.includes('/')) {
    for (const candidate of [
      normalise([...folderOf(fromPath).split('/'), ...wanted.split('/')]),
      normalise(wanted.split('/')),
    ]) {
      const hit = candidate ? byLower.get(candidate.toLowerCase()) : undefined;
      if (hit) return hit;
    }
  }
  const name = lastSegment(wanted).toLowerCase();
  const matches = paths.filter((path) => lastSegment(path).toLowerCase() === name);
  matches.sort((a, b) => a.split('/').length - b.split('/').length || a.localeCompare(b));
  return matches[0] ?? null;
}

/** Where an attachment named `name` goes for the note at `notePath`, by the vault's attachment setting. */
export function vaultAttachmentPath(setting: string | null, notePath: string, name: string): string {
  const trimmed = (setting ?? '').trim();
  let folder: string | undefined;
  if (trimmed === '' || trimmed === '/') folder = '';
  else if (trimmed === '.' || trimmed.startsWith('./'))
    folder = normalise([...folderOf(notePath).split('/'), ...trimmed.slice(2).split('/')]);
  else folder = normalise(trimmed.split('/'));
  return folder ? `${folder}/${name}` : name;
}

const two = (n: number) => String(n).padStart(2, '0');

export function pastedImageName(date: Date, extension: string): string {
  const stamp =
    String(date.getFullYear()).padStart(4, '0') +
    two(date.getMonth() + 1) +
    two(date.getDate()) +
    two(date.getHours()) +
    two(date.getMinutes()) +
    two(date.getSeconds());
  return `Pasted image ${stamp}.${extension}`;
}

export interface VaultFileRef {
  workspaceId: string;
  fromPath: string;
  ref: string;
}

export function parseVaultFileRef(text: string): VaultFileRef | null {
  if (!text.startsWith(VAULT_FILE_PREFIX)) return null;
  const parts = text.slice(VAULT_FILE_PREFIX.length).split(':');
  if (parts.length !== 3) return null;
  try {
    const [workspaceId, fromPath, ref] = parts.map(decodeURIComponent);
    return { workspaceId, fromPath, ref };
  } catch {
    return null;
  }
}

export function vaultFileRef(ref: VaultFileRef): string {
  return VAULT_FILE_PREFIX + [ref.workspaceId, ref.fromPath, ref.ref].map(encodeURIComponent).join(':');
}

const MARKDOWN_IMAGE = /^!\[[^\]\n]*\]\((?:<([^>\n]+)>|([^\s)]+))(?:\s+"[^"\n]*")?\)$/;
const URL_SCHEME = /^[a-z][a-z0-9+.-]*:/i;

/**
 * The vault file a line shows when it is exactly one standard Markdown image
 * of a file in the vault (`![cat](img/cat.png)`, `![cat](<img/my cat.png>)`,
 * `![cat](img/my%20cat.png "title")`): its path as written, percent-decoded.
 * Undefined for any other line and for addresses with a scheme (web images,
 * note image references), which are not vault files.
 */
export function vaultImageTarget(line: string): string | undefined {
  const match = MARKDOWN_IMAGE.exec(line.trim());
  const written = match?.[1] ?? match?.[2];
  if (!written || URL_SCHEME.test(written)) return undefined;
  try {
    return decodeURIComponent(written);
  } catch {
    return written;
  }
}
