// The page the browser-vault test loads into Chromium: the vault client as a
// browser run chooses it, plus plain access to the origin-private folders that
// stand in for the folders a person picks, so the test can change a file
// behind the client's back and look at what the client wrote.
import { browserVaultClient } from '../src/notes/vault/browserVault';
import { createVaultMedia, vaultClient } from '../src/notes/vault/vaultClient';

async function folderAt(path: string, create: boolean): Promise<FileSystemDirectoryHandle> {
  let folder = await navigator.storage.getDirectory();
  for (const segment of path.split('/').filter(Boolean)) folder = await folder.getDirectoryHandle(segment, { create });
  return folder;
}

function split(path: string): [string, string] {
  const slash = path.lastIndexOf('/');
  return [path.slice(0, Math.max(slash, 0)), path.slice(slash + 1)];
}

const disk = {
  async write(path: string, content: string | number[]): Promise<void> {
    const [parent, name] = split(path);
    const handle = await (await folderAt(parent, true)).getFileHandle(name, { create: true });
    const stream = await handle.createWritable();
    await stream.write(typeof content === 'string' ? content : new Uint8Array(content));
    await stream.close();
  },
  async read(path: string): Promise<string | null> {
    const [parent, name] = split(path);
    try {
      return await (await (await folderAt(parent, false)).getFileHandle(name)).getFile().then((f) => f.text());
    } catch {
      return null;
    }
  },
  async bytes(path: string): Promise<number[]> {
    const [parent, name] = split(path);
    const file = await (await (await folderAt(parent, false)).getFileHandle(name)).getFile();
    return [...new Uint8Array(await file.arrayBuffer())];
  },
  async folder(path: string): Promise<void> {
    await folderAt(path, true);
  },
};

// The folder the injected picker answers with, and the options it was asked with.
const picker = { folder: '', asked: [] as unknown[] };
const pick = async (options: unknown): Promise<FileSystemDirectoryHandle> => {
  picker.asked.push(options);
  if (picker.folder === '') throw new DOMException('The user aborted a request.', 'AbortError');
  return folderAt(picker.folder, false);
};
Object.assign(window, { showDirectoryPicker: pick });

const client = vaultClient({ desktop: false, browser: browserVaultClient });
Object.assign(window, {
  zarp: {
    client,
    media: (root: string) => createVaultMedia(client, { rootOf: () => root }),
    disk,
    picker,
  },
});

/** What the page offers the test, as `window.zarp`. */
export interface VaultPage {
  client: ReturnType<typeof vaultClient> & {
    access(root: string): Promise<PermissionState | 'missing'>;
    regrant(root: string): Promise<boolean>;
  };
  media: (root: string) => ReturnType<typeof createVaultMedia>;
  disk: typeof disk;
  picker: typeof picker;
}
