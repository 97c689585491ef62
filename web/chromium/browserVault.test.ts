// The browser vault client on the real folder handles of Debian's Chromium:
// origin-private folders stand in for picked ones (the picker is the one thing
// replaced, since a headless browser cannot show it), and everything else (the
// handles, their writable streams and moves, IndexedDB, reloads) is the browser's.
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { resolve } from 'node:path';
import { build } from 'esbuild';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { HANDLE_DB } from '../src/notes/vault/browserVault';
import { VAULT_TEXTS, vaultFileRef } from '../src/notes/vault/vaultPaths';
import type { VaultPage } from './vaultPage';

const CHROMIUM = '/usr/bin/chromium';

// The permission query of folder handles, which TypeScript's DOM types lack.
interface FolderPermission {
  queryPermission(descriptor: { mode: 'readwrite' }): Promise<PermissionState>;
}
const PAGE = '<!doctype html><meta charset="utf-8"><title>vault</title><script type="module" src="/vault.js"></script>';

let server: Server;
let origin: string;
let browser: Browser;
let context: BrowserContext;
let page: Page;

/**
 * Runs `work` in the page with its `window.zarp` and a JSON argument. `work`
 * travels as its source text, so it may use nothing from this file's scope.
 */
function inPage<T, A>(work: (zarp: VaultPage, arg: A) => Promise<T>, arg: A): Promise<T> {
  return page.evaluate<T>(`(${work.toString()})(window.zarp, ${JSON.stringify(arg)})`);
}

/** Loads the page and waits until its script has set up `window.zarp`. */
async function load(target: Page) {
  await target.goto(`${origin}/`);
  await target.waitForFunction(() => 'zarp' in window);
}

async function sha(text: string | Uint8Array) {
  const bytes = typeof text === 'string' ? new TextEncoder().encode(text) : text;
  const digest = await crypto.subtle.digest('SHA-256', bytes);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

/** Lays out files in the origin's private folder (the "disk"), then picks `folder`. */
async function vault(folder: string, files: Record<string, string>): Promise<string> {
  return inPage(
    async (zarp, arg) => {
      await zarp.disk.folder(arg.folder);
      for (const [path, content] of Object.entries(arg.files)) await zarp.disk.write(`${arg.folder}/${path}`, content);
      zarp.picker.folder = arg.folder;
      const picked = await zarp.client.pick({ message: '', prompt: '' });
      if (!picked) throw new Error('the picker answered nothing');
      return picked.root;
    },
    { folder, files },
  );
}

beforeAll(async () => {
  const bundle = await build({
    absWorkingDir: resolve(import.meta.dirname, '..'),
    entryPoints: ['chromium/vaultPage.ts'],
    bundle: true,
    format: 'esm',
    target: 'chrome120',
    write: false,
    logLevel: 'warning',
  });
  const script = bundle.outputFiles[0].text;
  server = createServer((request, response) => {
    const js = request.url === '/vault.js';
    response.writeHead(200, { 'content-type': js ? 'text/javascript' : 'text/html' });
    response.end(js ? script : PAGE);
  });
  // A loopback address is a secure context, which folder handles require.
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  // Chromium's sandbox cannot start for root (as in a CI container).
  browser = await chromium.launch({
    executablePath: CHROMIUM,
    args: process.getuid?.() === 0 ? ['--no-sandbox'] : [],
  });
});

afterAll(async () => {
  await browser?.close();
  await new Promise((done) => server?.close(done));
});

// Each case has a fresh profile: its own private folders and its own IndexedDB.
beforeEach(async () => {
  context = await browser.newContext();
  page = await context.newPage();
  await load(page);
});

afterEach(async () => {
  await context?.close();
});

describe('the browser vault client on Chromium folder handles', () => {
  it('picks through the directory picker and gives one root per folder', async () => {
    const root = await vault('Notes', { '.obsidian/app.json': '{}', 'a.md': 'a' });
    expect(root).toMatch(/^web-vault:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\/Notes$/);
    const again = await inPage(async (zarp) => {
      const asked = [...zarp.picker.asked];
      const second = await zarp.client.pick({ message: '', prompt: '' });
      await zarp.disk.folder('Plain');
      zarp.picker.folder = 'Plain';
      const other = await zarp.client.pick({ message: '', prompt: '' });
      zarp.picker.folder = '';
      const cancelled = await zarp.client.pick({ message: '', prompt: '' });
      return { asked, second, other, cancelled };
    }, null);
    expect(again.asked).toEqual([{ id: 'obsidian-vault', mode: 'readwrite' }]);
    expect(again.second).toEqual({ root, name: 'Notes', obsidian: true });
    expect(again.other).toMatchObject({ name: 'Plain', obsidian: false });
    expect(again.other?.root).not.toBe(root);
    expect(again.cancelled).toBeNull();
  });

  it('lists notes sorted by code unit, skipping hidden folders and non-notes', async () => {
    const root = await vault('V', {
      'b.md': 'bb',
      'Z.md': 'z',
      'a.md': 'a',
      'A/z.md': 'zz',
      '.trash/old.md': 'x',
      '.obsidian/x.md': 'x',
      '.hidden.md': 'x',
      'notes.md/inner.md': 'in',
      'pic.png': 'p',
    });
    const [list, folders] = await inPage(
      async (zarp, r) => Promise.all([zarp.client.list(r), zarp.client.folders(r)]),
      root,
    );
    expect(list.map((e) => [e.path, e.size])).toEqual([
      ['A/z.md', 2],
      ['Z.md', 1],
      ['a.md', 1],
      ['b.md', 2],
      ['notes.md/inner.md', 2],
    ]);
    expect(list.every((e) => e.modifiedMs > 1_600_000_000_000)).toBe(true);
    expect(folders).toEqual(['A', 'notes.md']);
  });

  it('writes under the hash guard: a file changed on disk answers the conflict and is kept', async () => {
    const root = await vault('V', { 'a.md': 'one', 'bin.md': '' });
    const result = await inPage(async (zarp, r) => {
      const c = zarp.client;
      await zarp.disk.write('V/bin.md', [0xff, 0xfe, 0x41]);
      const [first] = await c.read(r, ['a.md']);
      const exists = await c.write(r, 'a.md', 'two');
      await zarp.disk.write('V/a.md', 'changed elsewhere');
      const conflict = await c.write(r, 'a.md', 'two', first.hash);
      const afterConflict = await zarp.disk.read('V/a.md');
      const written = await c.write(
        r,
        'a.md',
        'two',
        ` ${conflict.status === 'conflict' ? conflict.current.hash?.toUpperCase() : ''} `,
      );
      const created = await c.write(r, 'new/deep/b.md', 'b');
      const gone = await c.write(r, 'gone/c.md', 'c', 'f'.repeat(64));
      const read = await c.read(r, ['a.md', 'new/deep/b.md', 'nope/x.md', 'bin.md']);
      return {
        first,
        exists,
        conflict,
        afterConflict,
        written,
        created,
        gone,
        read,
        now: await zarp.disk.read('V/a.md'),
      };
    }, root);
    expect(result.first).toMatchObject({ content: 'one', hash: await sha('one'), size: 3, skipped: null });
    expect(result.exists).toEqual({ status: 'exists' });
    expect(result.conflict).toMatchObject({
      status: 'conflict',
      current: { path: 'a.md', content: 'changed elsewhere', hash: await sha('changed elsewhere') },
    });
    expect(result.afterConflict).toBe('changed elsewhere');
    expect(result.written).toMatchObject({ status: 'written', hash: await sha('two'), size: 3 });
    expect(result.now).toBe('two');
    expect(result.created).toMatchObject({ status: 'written', hash: await sha('b') });
    expect(result.gone).toMatchObject({ status: 'conflict', current: { skipped: 'missing', hash: null } });
    const [a, b, missing, bin] = result.read;
    expect(a).toMatchObject({ content: 'two', hash: await sha('two') });
    expect(b).toMatchObject({ content: 'b', skipped: null });
    expect(missing).toEqual({
      path: 'nope/x.md',
      content: null,
      hash: null,
      size: 0,
      modifiedMs: 0,
      skipped: 'missing',
    });
    expect(bin).toMatchObject({
      content: null,
      skipped: 'not_utf8',
      size: 3,
      hash: await sha(new Uint8Array([0xff, 0xfe, 0x41])),
    });
  });

  it('renames through the browser: into new folders, never over a taken name, guarded by the hash', async () => {
    const root = await vault('V', { 'a.md': 'A', 'b.md': 'B' });
    const hash = await sha('A');
    const result = await inPage(
      async (zarp, arg) => {
        const c = zarp.client;
        const replies = [
          await c.rename(arg.root, 'a.md', 'b.md', arg.hash),
          await c.rename(arg.root, 'a.md', 'x/y/c.md', 'f'.repeat(64)),
          await c.rename(arg.root, 'a.md', 'x/y/c.md', arg.hash),
          await c.rename(arg.root, 'a.md', 'd.md', arg.hash),
        ];
        const disk = await Promise.all(['a.md', 'b.md', 'x/y/c.md'].map((p) => zarp.disk.read(`V/${p}`)));
        return { replies, disk };
      },
      { root, hash },
    );
    expect(result.replies).toEqual([
      { status: 'exists' },
      { status: 'conflict' },
      expect.objectContaining({ status: 'renamed', hash, size: 1 }),
      { status: 'missing' },
    ]);
    expect(result.disk).toEqual([null, 'B', 'A']);
  });

  it('trashes into the vault trash under the first free name, notes and folders alike', async () => {
    const root = await vault('V', {
      'Note.md': 'now',
      '.trash/Note.md': 'a',
      '.trash/Note 1.md': 'b',
      'Old/inner.md': 'i',
    });
    const hash = await sha('now');
    const result = await inPage(
      async (zarp, arg) => {
        const c = zarp.client;
        const replies = [
          await c.trash(arg.root, 'Note.md', 'bad'),
          await c.trash(arg.root, 'Note.md', arg.hash),
          await c.trash(arg.root, 'Note.md', arg.hash),
          await c.trashFolder(arg.root, 'Old'),
          await c.trashFolder(arg.root, 'Old'),
        ];
        const disk = await Promise.all(
          ['Note.md', '.trash/Note.md', '.trash/Note 2.md', '.trash/Old/inner.md', 'Old/inner.md'].map((p) =>
            zarp.disk.read(`V/${p}`),
          ),
        );
        return { replies, disk, list: await c.list(arg.root) };
      },
      { root, hash },
    );
    expect(result.replies).toEqual([
      { status: 'conflict' },
      { status: 'trashed' },
      { status: 'missing' },
      { status: 'trashed' },
      { status: 'missing' },
    ]);
    expect(result.disk).toEqual([null, 'a', 'now', 'i', null]);
    expect(result.list).toEqual([]);
  });

  it('lists media, saves a pasted image into the attachment folder and shows it again', async () => {
    const root = await vault('V', {
      '.obsidian/app.json': '{"attachmentFolderPath":"att"}',
      'day.md': 'x',
      'Media/A.PNG': 'other',
      'clip.webm': 'w',
      'doc.txt': 't',
    });
    const png = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3];
    const result = await inPage(
      async (zarp, arg) => {
        const before = await zarp.client.media(arg.root);
        const media = zarp.media(arg.root);
        const pasted = await media.saveVaultAttachments('ws', 'day.md', [
          new File([new Uint8Array(arg.png)], 'image.png', { type: 'image/png' }),
          new File([new Uint8Array(arg.png)], 'a.png', { type: 'image/png' }),
          new File([new Uint8Array(arg.png)], 'a.png', { type: 'image/png' }),
        ]);
        const after = await zarp.client.media(arg.root);
        const url = await media.resolveVaultImage(arg.ref);
        const shown = [...new Uint8Array(await (await fetch(url)).arrayBuffer())];
        return { before, pasted, after, shown, saved: await zarp.disk.bytes('V/att/a 1.png') };
      },
      { root, png, ref: vaultFileRef({ workspaceId: 'ws', fromPath: 'day.md', ref: 'a.png' }) },
    );
    expect(result.before).toEqual(['Media/A.PNG', 'clip.webm']);
    expect(result.pasted).toEqual([
      expect.stringMatching(/^!\[\[Pasted image \d{14}\.png\]\]$/),
      // Media/A.PNG shares the name a.png (letter case aside); "a 1.png" is unique.
      '![[att/a.png]]',
      '![[a 1.png]]',
    ]);
    expect(result.after).toHaveLength(5);
    expect(result.after).toEqual(expect.arrayContaining(['att/a.png', 'att/a 1.png', 'Media/A.PNG']));
    expect(result.saved).toEqual(png);
    expect(result.shown).toEqual(png);
  });

  it('renames and trashes by copy and remove where the browser has no native move', async () => {
    const root = await vault('V', { 'a.md': 'A', 'Old/sub/inner.md': 'i', 'Old/pic.png': 'p', '.trash/Old/x.md': 'x' });
    const hash = await sha('A');
    const result = await inPage(
      async (zarp, arg) => {
        const prototype = FileSystemHandle.prototype as unknown as Record<string, unknown>;
        delete prototype.move;
        const replies = [
          await zarp.client.rename(arg.root, 'a.md', 'sub/b.md', arg.hash),
          await zarp.client.trashFolder(arg.root, 'Old'),
        ];
        const disk = await Promise.all(
          ['a.md', 'sub/b.md', 'Old/sub/inner.md', '.trash/Old 1/sub/inner.md', '.trash/Old 1/pic.png'].map((p) =>
            zarp.disk.read(`V/${p}`),
          ),
        );
        return { moveGone: !('move' in prototype), replies, disk };
      },
      { root, hash },
    );
    expect(result.moveGone).toBe(true);
    expect(result.replies).toEqual([expect.objectContaining({ status: 'renamed', hash }), { status: 'trashed' }]);
    expect(result.disk).toEqual([null, 'A', null, 'i', 'p']);
  });

  it('keeps the picked handle in IndexedDB across a reload, still granted', async () => {
    const root = await vault('Kept', { 'a.md': 'a' });
    await page.reload();
    await page.waitForFunction(() => 'zarp' in window);
    const result = await inPage(
      async (zarp, arg) => {
        const databases = (await indexedDB.databases()).map((d) => d.name);
        const list = await zarp.client.list(arg.root);
        const access = await zarp.client.access(arg.root);
        const regrant = await zarp.client.regrant(arg.root);
        const unknown = arg.root.replace(/^web-vault:[^/]+/, 'web-vault:00000000-0000-4000-8000-000000000000');
        const strangerAccess = await zarp.client.access(unknown);
        const stranger = await zarp.client.list(unknown).then(
          () => 'listed',
          (e: Error) => e.message,
        );
        const desktop = await zarp.client.read('/home/me/Kept', ['a.md']).then(
          () => 'read',
          (e: Error) => e.message,
        );
        // The stored record itself: a live folder handle whose permission the browser answers.
        type Stored = { id: string; handle: FileSystemDirectoryHandle & FolderPermission };
        const stored = await new Promise<Stored[]>((done, failed) => {
          const request = indexedDB.open(arg.db);
          request.onerror = () => failed(new Error('the handle database did not open'));
          request.onsuccess = () => {
            const all = request.result.transaction('vaults').objectStore('vaults').getAll();
            all.onsuccess = () => done(all.result as Stored[]);
            all.onerror = () => failed(new Error('the handle records did not load'));
          };
        });
        const records = await Promise.all(
          stored.map(async (r) => ({
            id: r.id,
            kind: r.handle.kind,
            name: r.handle.name,
            permission: await r.handle.queryPermission({ mode: 'readwrite' }),
          })),
        );
        zarp.picker.folder = 'Kept';
        const picked = await zarp.client.pick({ message: '', prompt: '' });
        return { databases, records, list, access, regrant, strangerAccess, stranger, desktop, picked };
      },
      { root, db: HANDLE_DB },
    );
    expect(result.databases).toContain(HANDLE_DB);
    expect(result.records).toEqual([
      {
        id: root.slice('web-vault:'.length, root.indexOf('/')),
        kind: 'directory',
        name: 'Kept',
        permission: 'granted',
      },
    ]);
    expect(result.list.map((e) => e.path)).toEqual(['a.md']);
    expect(result.access).toBe('granted');
    expect(result.regrant).toBe(true);
    expect(result.strangerAccess).toBe('missing');
    expect(result.stranger).toBe(VAULT_TEXTS.otherDevice);
    expect(result.desktop).toBe(VAULT_TEXTS.otherDevice);
    expect(result.picked?.root).toBe(root);
  });
});
