// Folder-access handles over memory, with the browser's error names, for tests
// of the browser vault client. A shared `permission` stands for the user's
// grant; moves go through the client's copy-and-remove fallback.
import type { DirectoryHandle, FileHandle, VaultHandleStore } from '../browserVault';

export interface Permission {
  state: PermissionState;
}

const error = (name: string) => new DOMException(name, name);

export class MemoryFile implements FileHandle {
  readonly kind = 'file';
  bytes = new Uint8Array();
  lastModified = 1_000;
  constructor(
    readonly name: string,
    private readonly permission: Permission,
  ) {}

  getFile(): Promise<File> {
    if (this.permission.state !== 'granted') return Promise.reject(error('NotAllowedError'));
    return Promise.resolve(new File([this.bytes], this.name, { lastModified: this.lastModified }));
  }

  createWritable(): Promise<Awaited<ReturnType<FileHandle['createWritable']>>> {
    if (this.permission.state !== 'granted') return Promise.reject(error('NotAllowedError'));
    let pending = new Uint8Array();
    return Promise.resolve({
      write: async (data: BufferSource | Blob) => {
        pending =
          data instanceof Blob
            ? new Uint8Array(await data.arrayBuffer())
            : new Uint8Array(
                ArrayBuffer.isView(data) ? data.buffer.slice(data.byteOffset, data.byteOffset + data.byteLength) : data,
              );
      },
      close: () => {
        this.bytes = pending;
        this.lastModified += 1;
        return Promise.resolve();
      },
      abort: () => Promise.resolve(),
    });
  }

  isSameEntry(other: FileHandle | DirectoryHandle): Promise<boolean> {
    return Promise.resolve(other === this);
  }
}

export class MemoryDirectory implements DirectoryHandle {
  readonly kind = 'directory';
  readonly children = new Map<string, MemoryFile | MemoryDirectory>();
  constructor(
    readonly name: string,
    readonly permission: Permission = { state: 'granted' },
  ) {}

  private check(): void {
    if (this.permission.state !== 'granted') throw error('NotAllowedError');
  }

  getDirectoryHandle(name: string, options: { create?: boolean } = {}): Promise<DirectoryHandle> {
    try {
      this.check();
      const child = this.children.get(name);
      if (child instanceof MemoryDirectory) return Promise.resolve(child);
      if (child) throw error('TypeMismatchError');
      if (!options.create) throw error('NotFoundError');
      const made = new MemoryDirectory(name, this.permission);
      this.children.set(name, made);
      return Promise.resolve(made);
    } catch (e) {
      return Promise.reject(e);
    }
  }

  getFileHandle(name: string, options: { create?: boolean } = {}): Promise<FileHandle> {
    try {
      this.check();
      const child = this.children.get(name);
      if (child instanceof MemoryFile) return Promise.resolve(child);
      if (child) throw error('TypeMismatchError');
      if (!options.create) throw error('NotFoundError');
      const made = new MemoryFile(name, this.permission);
      this.children.set(name, made);
      return Promise.resolve(made);
    } catch (e) {
      return Promise.reject(e);
    }
  }

  removeEntry(name: string): Promise<void> {
    if (!this.children.delete(name)) return Promise.reject(error('NotFoundError'));
    return Promise.resolve();
  }

  async *entries(): AsyncIterable<[string, FileHandle | DirectoryHandle]> {
    this.check();
    for (const entry of [...this.children.entries()]) yield await Promise.resolve(entry);
  }

  isSameEntry(other: FileHandle | DirectoryHandle): Promise<boolean> {
    return Promise.resolve(other === this);
  }

  queryPermission(): Promise<PermissionState> {
    return Promise.resolve(this.permission.state);
  }

  requestPermission(): Promise<PermissionState> {
    this.permission.state = 'granted';
    return Promise.resolve('granted');
  }

  /** Writes text files at the given paths, making folders on the way. */
  put(files: Record<string, string>): this {
    for (const [path, text] of Object.entries(files)) {
      const segments = path.split('/');
      let folder = this as MemoryDirectory;
      for (const segment of segments.slice(0, -1)) {
        let next = folder.children.get(segment);
        if (!(next instanceof MemoryDirectory))
          folder.children.set(segment, (next = new MemoryDirectory(segment, this.permission)));
        folder = next;
      }
      const file = new MemoryFile(segments[segments.length - 1], this.permission);
      file.bytes = new TextEncoder().encode(text);
      folder.children.set(file.name, file);
    }
    return this;
  }

  /** The text of a file, or undefined. */
  text(path: string): string | undefined {
    let node = this as MemoryFile | MemoryDirectory | undefined;
    for (const segment of path.split('/'))
      node = node instanceof MemoryDirectory ? node.children.get(segment) : undefined;
    return node instanceof MemoryFile ? new TextDecoder().decode(node.bytes) : undefined;
  }
}

export function memoryHandleStore(): VaultHandleStore & { records: Map<string, DirectoryHandle> } {
  const records = new Map<string, DirectoryHandle>();
  return {
    records,
    get: (id) => Promise.resolve(records.get(id)),
    put: (id, handle) => {
      records.set(id, handle);
      return Promise.resolve();
    },
    all: () => Promise.resolve([...records].map(([id, handle]) => ({ id, handle }))),
    close: () => undefined,
  };
}
