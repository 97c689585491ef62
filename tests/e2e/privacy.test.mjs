// What the program keeps on disk is its user's alone: a first start in a fresh
// home, and a run that also fills the search index, writes the semantic
// search settings and stores an island preference, leave no folder open to
// others and no file readable by others in the data, config, cache and
// runtime folders, whatever the umask it was started with; a data folder that an earlier version left open is closed at the next
// start with everything in it kept; and the web views' data that WebKit kept
// in folders named after the program moves into the application's own
// folders without losing what the page stored; and a data folder of an
// earlier version whose move fails at one start is moved by the next.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  chmodSync,
  existsSync,
  lstatSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  renameSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { Key } from 'selenium-webdriver';
import { startApp, inPage, callInPage, callOk } from './harness.mjs';

const made = [];
after(() => {
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});

// A fresh home as a new user's: the home itself open to others, as most are,
// and a runtime folder as the login session makes it.
function freshHome() {
  const home = mkdtempSync(join(tmpdir(), 'zarp-e2e-private-'));
  made.push(home);
  chmodSync(home, 0o755);
  const runtime = join(home, 'run');
  mkdirSync(runtime, { mode: 0o700 });
  return {
    home,
    data: join(home, '.local/share'),
    config: join(home, '.config'),
    cache: join(home, '.cache'),
    runtime,
    env: { XDG_RUNTIME_DIR: runtime },
  };
}

// Every entry below `root` (not through links), with its permission bits.
// Entries that a still-running desktop service removes meanwhile are skipped.
function walk(root) {
  const found = [];
  const visit = (path) => {
    let stat;
    try {
      stat = lstatSync(path);
    } catch (error) {
      if (error.code === 'ENOENT') return;
      throw error;
    }
    found.push({ path, mode: stat.mode & 0o7777, stat });
    if (stat.isDirectory()) for (const name of readdirSync(path)) visit(join(path, name));
  };
  if (existsSync(root)) visit(root);
  return found;
}

const octal = (mode) => mode.toString(8).padStart(4, '0');

// Folders at most 0700 and files at most 0600; sockets in the application's
// own folders 0600. Other sockets are left to whoever made them: the
// desktop's accessibility bus, started for the program's windows, opens its
// socket to all on purpose and guards it with its 0700 folder.
function openEntries(homeFolders) {
  const bases = [homeFolders.data, homeFolders.config, homeFolders.cache, homeFolders.runtime];
  const own = existsSync(homeFolders.data) ? bases.map((base) => join(base, appName(homeFolders.data))) : [];
  const open = [];
  for (const root of bases) {
    for (const { path, mode, stat } of walk(root)) {
      const ours = own.some((folder) => path.startsWith(`${folder}/`));
      // Files may carry their owner's execute bit (the MCP launcher that
      // outside clients start); nothing may be open to group or others.
      const limit = stat.isDirectory() || stat.isFile() ? 0o700 : stat.isSocket() && ours ? 0o600 : null;
      if (limit !== null && (mode & ~limit) !== 0) open.push(`${octal(mode)} ${relative(homeFolders.home, path)}`);
    }
  }
  return open;
}

// The name of the application's folders: the one folder in the data base
// that holds the main database (the name is a build setting).
function appName(base) {
  const names = readdirSync(base).filter((name) => existsSync(join(base, name, 'zarp-calendar.db')));
  assert.equal(names.length, 1, `data folders: ${readdirSync(base)}`);
  return names[0];
}

const appFolder = (base) => join(base, appName(base));

// Whether a local-storage file below `folder` holds the page's zoom key.
function zoomOnDisk(folder) {
  return walk(folder).some(
    ({ path, stat }) => stat.isFile() && path.includes('localstorage') && readFileSync(path).includes('zarp:page-zoom'),
  );
}

async function start(h, umask) {
  const previous = process.umask(umask);
  try {
    // The driver, the launcher and the program inherit the umask.
    return await startApp({ home: h.home, env: h.env });
  } finally {
    process.umask(previous);
  }
}

async function pageReady(app) {
  await app.driver.wait(app.until.elementLocated(app.By.id('app-root')), 20000);
}

const storedZoom = (app) => app.driver.executeScript("return localStorage.getItem('zarp:page-zoom')");

// The user zooms in once: the page stores "1.1" in its local storage.
async function zoomIn(app) {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys('=').keyUp(Key.CONTROL).perform();
  await app.waitFor(async () => (await storedZoom(app)) === '1.1', { what: 'zoom level 1.1' });
}

// The user quits (SIGTERM, as the session does at log-out).
async function quit(app) {
  process.kill(app.pid, 'SIGTERM');
  await app.waitFor(() => app.exitStatus() !== null, { what: 'the program to exit' });
  const status = app.exitStatus();
  await app.stop();
  return status;
}

for (const umask of [0o022, 0o077]) {
  test(`a first start with umask ${octal(umask)} leaves nothing open to other users`, async () => {
    const h = freshHome();
    const app = await start(h, umask);
    let status;
    try {
      await pageReady(app);
      await zoomIn(app);
      await app.waitFor(() => existsSync(h.data) && zoomOnDisk(h.data), {
        what: 'the zoom level in local storage on disk',
      });
    } finally {
      status = await quit(app);
    }
    assert.equal(status, 0);

    const data = appFolder(h.data);
    // One folder per application: the web views' data is in the data folder,
    // not in a second folder named after the program.
    assert.ok(zoomOnDisk(join(data, 'website-data')), 'local storage in the data folder');
    assert.deepEqual(readdirSync(h.data), [relative(h.data, data)]);
    assert.ok(!existsSync(join(h.cache, 'zarp-calendar')), 'no cache folder named after the program');
    assert.ok(existsSync(join(h.cache, relative(h.data, data), 'website-data')), 'the HTTP cache in the cache folder');

    assert.deepEqual(openEntries(h), []);
  });
}

test('a run that indexes a task, switches semantic search on and saves an island preference leaves nothing open', async () => {
  const h = freshHome();
  const app = await start(h, 0o022);
  let status;
  try {
    await pageReady(app);
    // An owner of the test's own: the page reconciles its owner's index
    // against its items whenever its workspace starts, which removes a key
    // it does not know, and that start is not ordered with this test's.
    const owner = 'privacy-test';
    const item = { key: 'task:t1', kind: 'task', id: 't1', title: 'Water the plants', fingerprint: 'fp-1' };
    await callOk(app, 'search_index_update', { owner, upsert: [item], remove: [] });
    await app.waitFor(
      async () => {
        const index = await callOk(app, 'search_index_status', { owner });
        if (index.pending) return false;
        const found = await callOk(app, 'search_index_query', { owner, request: { query: 'Water the plants' } });
        return JSON.stringify(found).includes('task:t1');
      },
      { what: 'the task in the committed index', timeoutMs: 60000 },
    );
    // Switching on writes the settings file whether or not a model can be had.
    await inPage(app.driver, callInPage, 'semantic_search_set_enabled', { owner, enabled: true });
    // The island answers once its window is up.
    await app.waitFor(
      async () =>
        (await inPage(app.driver, callInPage, 'island_preferences', { preferences: { duration: 45 } })).result ===
        'resolve',
      { what: 'the island to store a preference' },
    );
  } finally {
    status = await quit(app);
  }
  assert.equal(status, 0);

  const data = appFolder(h.data);
  const id = relative(h.data, data);
  // One index folder per owner, named by the owner's digest: the shards'
  // stub and the shards, each a database of its own.
  const ownerFolder = createHash('sha256').update('privacy-test').digest('hex').slice(0, 24);
  const ownerIndex = join(data, 'search-index', 'v2', ownerFolder);
  assert.ok(existsSync(join(ownerIndex, 'XAPIANDB')), 'the index of the owner');
  for (const shard of ['0', '1', '2', '3']) {
    assert.ok(existsSync(join(ownerIndex, shard, 'iamglass')), `shard ${shard} of the owner's index`);
  }
  assert.ok(existsSync(join(data, 'semantic-search.json')), 'the semantic search settings');
  assert.match(readFileSync(join(h.config, id, 'native-settings.ini'), 'utf8'), /duration/);
  assert.deepEqual(openEntries(h), []);
});

test('a data folder an earlier version left open is private after one start, with every file kept', async () => {
  const h = freshHome();
  let app = await start(h, 0o022);
  await pageReady(app);
  // The workspace's index is whole and committed before the quit (asking
  // for its status opens it, if the page has not yet): a quit during its
  // making leaves the next start to finish it, which changes its files.
  await app.waitFor(
    async () => {
      const index = await callOk(app, 'search_index_status', { owner: 'local' });
      return index.documents === index.known && !index.pending;
    },
    { what: "the workspace's index committed", timeoutMs: 60000 },
  );
  await quit(app);

  // What an earlier version left: folders 0755, files 0644, more of them.
  const data = appFolder(h.data);
  mkdirSync(join(data, 'note-images'));
  writeFileSync(join(data, 'note-images', 'a.png'), 'png bytes');
  writeFileSync(join(data, 'semantic-search.json'), '{"enabled":false}');
  const before = new Map();
  for (const { path, stat } of walk(data)) {
    // A write still on its way from calrelay (a temporary file renamed into
    // place) is not one of the files kept.
    if (/\.tmp-[0-9a-f]+$/.test(path)) continue;
    chmodSync(path, stat.isDirectory() ? 0o755 : 0o644);
    if (stat.isFile()) before.set(relative(data, path), readFileSync(path));
  }
  assert.ok(before.has('zarp-calendar.db'));

  app = await start(h, 0o022);
  await pageReady(app);
  assert.equal(await quit(app), 0);

  assert.equal(lstatSync(data).mode & 0o7777, 0o700);
  assert.deepEqual(openEntries(h), []);
  for (const [name, bytes] of before) {
    // The database is the program's to write: it stays. Its rollback journal
    // is SQLite's and may be gone once the next transaction has ended.
    if (name === 'zarp-calendar.db') assert.ok(existsSync(join(data, name)), name);
    else if (!name.startsWith('zarp-calendar.db-')) assert.deepEqual(readFileSync(join(data, name)), bytes, name);
  }
});

test('a page zoom stored where WebKit kept the data before is still there after the move', async () => {
  const h = freshHome();
  let app = await start(h, 0o022);
  try {
    await pageReady(app);
    await zoomIn(app);
    await app.waitFor(() => existsSync(h.data) && zoomOnDisk(h.data), { what: 'the zoom level on disk' });
  } finally {
    await quit(app);
  }

  // Put the web views' data back where an earlier version had it: folders
  // named after the program, open to others as WebKit made them.
  const data = appFolder(h.data);
  const cache = join(h.cache, relative(h.data, data));
  const oldData = join(h.data, 'zarp-calendar');
  const oldCache = join(h.cache, 'zarp-calendar');
  renameSync(join(data, 'website-data'), oldData);
  renameSync(join(cache, 'website-data'), oldCache);
  // WebKit's default places keep the HSTS store beside the data.
  renameSync(join(oldCache, 'hsts-storage.sqlite'), join(oldData, 'hsts-storage.sqlite'));
  for (const { path, stat } of [...walk(oldData), ...walk(oldCache)])
    chmodSync(path, stat.isDirectory() ? 0o755 : 0o644);
  assert.ok(zoomOnDisk(oldData));

  app = await start(h, 0o022);
  try {
    await pageReady(app);
    assert.equal(await storedZoom(app), '1.1');
    const variable = await app.driver.executeScript(
      "return document.documentElement.style.getPropertyValue('--page-zoom')",
    );
    assert.equal(variable, '1.1');
  } finally {
    await quit(app);
  }

  assert.ok(!existsSync(oldData), 'the old data folder is gone');
  assert.ok(!existsSync(oldCache), 'the old cache folder is gone');
  assert.ok(zoomOnDisk(join(data, 'website-data')));
  assert.ok(existsSync(join(cache, 'website-data', 'hsts-storage.sqlite')));
  assert.deepEqual(openEntries(h), []);
});

// The folder an earlier version kept its data in (a build setting).
const legacyName = process.env.ZARP_E2E_LEGACY_DATA_FOLDER ?? 'app.zarp.calendar.dev';

// An append-only folder takes new entries but lets none move out: the
// legacy folder's rename fails there even for root, while making the new
// folder beside it would work.
const appendOnly = (folder, on) => spawnSync('chattr', [on ? '+a' : '-a', folder], { stdio: 'ignore' }).status === 0;

test('a legacy data folder whose move failed is moved by the next start', async (t) => {
  const h = freshHome();
  const legacy = join(h.data, legacyName);
  mkdirSync(legacy, { recursive: true, mode: 0o700 });
  writeFileSync(join(legacy, 'kept.txt'), 'from an earlier version');
  if (!appendOnly(h.data, true)) {
    t.skip('chattr +a is not available here (it needs a file system and the right that allow it)');
    return;
  }
  try {
    const app = await start(h, 0o022);
    await pageReady(app);
    assert.equal(await quit(app), 0);
  } finally {
    appendOnly(h.data, false);
  }
  // The move failed: the program kept its data in the legacy folder and made
  // no other folder that the next start would take for a finished move.
  assert.deepEqual(readdirSync(h.data), [legacyName]);
  assert.ok(existsSync(join(legacy, 'zarp-calendar.db')), 'the database in the legacy folder');

  const app = await start(h, 0o022);
  await pageReady(app);
  assert.equal(await quit(app), 0);
  const data = appFolder(h.data);
  assert.notEqual(relative(h.data, data), legacyName);
  assert.deepEqual(readdirSync(h.data), [relative(h.data, data)]);
  assert.equal(readFileSync(join(data, 'kept.txt'), 'utf8'), 'from an earlier version');
  assert.deepEqual(openEntries(h), []);
});
