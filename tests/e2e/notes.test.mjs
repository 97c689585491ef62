// Notes in the real program: an image saved through note_image_save lands in
// the local owner's folder and the "note-image" scheme serves it (a query
// ignored, other methods refused); a vault granted in the data folder takes a
// written note, reads it back, sees a change made on disk as a conflict, and
// sends a note to the freedesktop Trash of the program's home. The Notes page,
// as a person uses it: a vault picked through the connections dialog (the
// folder pick answered by the test hook), an edit that reaches the file, a
// change on disk that turns the next edit into a kept conflict, the calendar's
// note button opening the day, and search finding a note's word. A copied
// Apple Notes library (made at test time by the unit tests' tools: protoc's
// bodies, a WAL database whose newest note is only in its log) is picked and
// imported through the dialog, leaving the library's listing as it was; an
// image pasted into a vault note is saved as "Pasted image <time>.png" and
// shown from its "vault-file:" reference. Last, the real GTK folder panel is
// typed into with xdotool and the typed vault opens. With
// ZARP_E2E_SHOTS set, pictures of the notes area are kept there.
// An attachment and a note video go in as raw request bodies named by their
// headers, an image comes back as raw bytes, and "vault-file" serves the
// attachment to an <img>.
// A 10 MB WebM pasted into a page of our own is stored as a note video and
// seeks past its first 4 MiB in the page's player.
// (The scheme's statuses for other methods and ids are the unit tests'.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { By, until } from 'selenium-webdriver';
import { startApp, inPage, callOk, callInPage, closeFirstRunGuide } from './harness.mjs';

const home = mkdtempSync(join(tmpdir(), 'zarp-e2e-notes-'));
let app;
let dataFolder;

const sha256 = (text) => createHash('sha256').update(text).digest('hex');
// A whole 1×1 PNG, so the web view can decode it.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);
const ID = '5b2d7e3a-1c4f-4a6b-9d8e-7f6a5b4c3d2e';

// The application's data folder: the one under XDG_DATA_HOME that holds the main database.
function findDataFolder() {
  const base = join(home, '.local/share');
  for (const name of readdirSync(base)) if (existsSync(join(base, name, 'zarp-calendar.db'))) return join(base, name);
  throw new Error('no data folder');
}

// The vault the folder pick answers with, after the copied Apple Notes library it answers the first pick with.
const pickedVault = join(home, 'Notes Vault');
const appleLibrary = join(home, 'Mac copy', 'group.com.apple.notes');

// The Apple Notes unit tests' fixture tools: bodies encoded by protoc from their test-only schema, and a library
// made by Python's sqlite3 in WAL mode whose newest note lives only in the -wal.
const appleFixtures = join(dirname(fileURLToPath(import.meta.url)), '../../src/notes/apple_notes/tests/fixtures');
const appleBody = (text, runs) =>
  execFileSync('/usr/bin/python3', [join(appleFixtures, 'encode_note_body.py'), join(appleFixtures, 'note_body.proto')], {
    input: JSON.stringify({ text, runs }),
    encoding: 'utf8',
  });

function makeAppleLibrary() {
  const note = (pk, title, modified) => ({
    Z_PK: pk,
    Z_ENT: 9,
    ZIDENTIFIER: `NOTE-${pk}`,
    ZTITLE1: title,
    ZFOLDER: 10,
    ZCREATIONDATE1: 1.0,
    ZMODIFICATIONDATE1: modified,
  });
  const spec = {
    folder: appleLibrary,
    entities: { ICNote: 9, ICFolder: 14, ICAccount: 3, ICAttachment: 5, ICMedia: 11 },
    objects: [
      { Z_PK: 1, Z_ENT: 3, ZIDENTIFIER: 'ACCOUNT-1', ZNAME: 'iCloud' },
      { Z_PK: 10, Z_ENT: 14, ZTITLE2: 'Travel', ZOWNER: 1 },
      note(20, 'Trip Plan', 100.0),
    ],
    notedata: [
      {
        ZNOTE: 20,
        ZDATA_hex: appleBody('Trip Plan\nPack the tent\n', [{ length: 10, style: { type: 0 } }, { length: 14 }]),
      },
    ],
    wal_objects: [note(30, 'Harbour Walk', 500.0)],
    wal_notedata: [{ ZNOTE: 30, ZDATA_hex: appleBody('Harbour Walk\nonly in the log\n', [{ length: 29 }]) }],
  };
  mkdirSync(dirname(appleLibrary), { recursive: true });
  execFileSync('/usr/bin/python3', [join(appleFixtures, 'make_notes_store.py')], { input: JSON.stringify(spec) });
}

before(async () => {
  mkdirSync(pickedVault);
  writeFileSync(join(pickedVault, 'Plan.md'), 'first line');
  makeAppleLibrary();
  app = await startApp({ home, env: { ZARP_TEST_FOLDER_PICK: `${appleLibrary}\n${pickedVault}` } });
  await closeFirstRunGuide(app);
  await callOk(app, 'document_load');
  dataFolder = findDataFolder();
});

after(async () => {
  await app?.stop();
  rmSync(home, { recursive: true, force: true });
});

// The page loads images from the scheme as an <img> does (the page policy admits note-image: for images only).
const loadImageInPage = (done, url) => {
  const image = new Image();
  image.onload = () => done({ loaded: true, width: image.naturalWidth, height: image.naturalHeight });
  image.onerror = () => done({ loaded: false });
  image.src = url;
};

test('a saved note image is stored for the local owner and served on note-image', async () => {
  assert.equal(await callOk(app, 'note_image_save', { id: ID, asset: { mime: 'image/png', data: PNG.toString('base64') } }), null);
  const owner = createHash('sha256').update('local').digest('hex').slice(0, 16);
  assert.deepEqual(readFileSync(join(dataFolder, 'note-images', owner, `${ID}.png`)), PNG);

  const served = await inPage(app.driver, loadImageInPage, `note-image://localhost//${ID}?v=1`);
  assert.deepEqual(served, { loaded: true, width: 1, height: 1 });
  const missing = await inPage(app.driver, loadImageInPage, `note-image://localhost/${ID.replace('5b', '6b')}`);
  assert.deepEqual(missing, { loaded: false });

  const again = await inPage(app.driver, callInPage, 'note_image_save', {
    id: ID,
    asset: { mime: 'image/png', data: PNG.toString('base64') },
  });
  assert.deepEqual(again, { result: 'reject', value: 'NOTE_IMAGE_STORAGE' });
});

test('a granted vault takes a note, sees a change on disk as a conflict and trashes the note', async () => {
  const vault = join(home, 'Vault');
  mkdirSync(vault);
  writeFileSync(join(dataFolder, 'obsidian-vaults.json'), JSON.stringify([vault]));
  const written = await callOk(app, 'obsidian_vault_write', {
    root: vault,
    path: 'Daily/2026-12-17.md',
    content: '- [ ] buy milk',
    expectedHash: null,
  });
  assert.equal(written.status, 'written');
  assert.equal(readFileSync(join(vault, 'Daily/2026-12-17.md'), 'utf8'), '- [ ] buy milk');

  writeFileSync(join(vault, 'Daily/2026-12-17.md'), '- [x] buy milk');
  const stale = await callOk(app, 'obsidian_vault_write', {
    root: vault,
    path: 'Daily/2026-12-17.md',
    content: '- [ ] buy milk and bread',
    expectedHash: written.hash,
  });
  assert.equal(stale.status, 'conflict');
  assert.equal(stale.current.content, '- [x] buy milk');
  assert.equal(readFileSync(join(vault, 'Daily/2026-12-17.md'), 'utf8'), '- [x] buy milk');

  const trashed = await callOk(app, 'obsidian_vault_trash', {
    root: vault,
    path: 'Daily/2026-12-17.md',
    expectedHash: sha256('- [x] buy milk'),
  });
  assert.equal(trashed.status, 'trashed');
  const info = readFileSync(join(home, '.local/share/Trash/info/2026-12-17.md.trashinfo'), 'utf8');
  assert.match(info, new RegExp(`Path=${vault}/Daily/2026-12-17.md`));

  const outside = await inPage(app.driver, callInPage, 'obsidian_vault_list', { root: home });
  assert.deepEqual(outside, { result: 'reject', value: '请重新选择 Obsidian 库文件夹' });
});

// A raw-body call as the front end's invoke makes it: the bytes (from base64) as the body, the naming headers beside.
const rawCallInPage = (done, command, base64, headers) => {
  const internals = window.__ZARP_INTERNALS__;
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  fetch(`ipc://localhost/${encodeURIComponent(command)}`, {
    method: 'POST',
    headers: { ...headers, 'Content-Type': 'application/octet-stream', 'Zarp-Invoke-Key': internals.invokeKey },
    body: bytes,
  })
    .then(async (r) => done({ result: r.headers.get('Zarp-Ipc-Result'), value: await r.json() }))
    .catch((e) => done({ result: 'network-error', value: String(e) }));
};

// A call whose answer is raw bytes: their type and their base64.
const bytesCallInPage = (done, command, args) => {
  const internals = window.__ZARP_INTERNALS__;
  fetch(`ipc://localhost/${encodeURIComponent(command)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'Zarp-Invoke-Key': internals.invokeKey },
    body: JSON.stringify(args),
  })
    .then(async (r) => {
      const bytes = new Uint8Array(await r.arrayBuffer());
      done({
        result: r.headers.get('Zarp-Ipc-Result'),
        type: r.headers.get('Content-Type'),
        base64: btoa(String.fromCharCode(...bytes)),
      });
    })
    .catch((e) => done({ result: 'network-error', value: String(e) }));
};

test('raw bodies in and raw bytes out: a vault attachment, its image bytes, vault-file, a note video', async () => {
  // The vault the test before granted (the grants file is read once per process).
  const vault = join(home, 'Vault');
  const path = 'attachments/Pasted image 20261217120000.png';
  const saved = await inPage(app.driver, rawCallInPage, 'obsidian_vault_save_media', PNG.toString('base64'), {
    'x-vault-root': encodeURIComponent(vault),
    'x-vault-path': encodeURIComponent(path),
  });
  assert.equal(saved.result, 'resolve', JSON.stringify(saved));
  assert.equal(saved.value.status, 'written');
  assert.equal(saved.value.hash, createHash('sha256').update(PNG).digest('hex'));
  assert.deepEqual(readFileSync(join(vault, path)), PNG);

  const read = await inPage(app.driver, bytesCallInPage, 'obsidian_vault_read_image', { root: vault, path });
  assert.deepEqual(read, { result: 'resolve', type: 'application/octet-stream', base64: PNG.toString('base64') });

  const url = `vault-file://localhost/${encodeURIComponent(`${encodeURIComponent(vault)}/${path}`)}`;
  assert.deepEqual(await inPage(app.driver, loadImageInPage, url), { loaded: true, width: 1, height: 1 });

  const video = Buffer.concat([Buffer.from([0x1a, 0x45, 0xdf, 0xa3]), Buffer.alloc(5 << 20, 7)]);
  const videoId = '7c9e6679-7425-40de-944b-e07fc1f90ae7';
  const stored = await inPage(app.driver, rawCallInPage, 'note_video_save', video.toString('base64'), {
    'x-video-id': videoId,
    'x-video-mime': 'video/webm',
  });
  assert.deepEqual(stored, { result: 'resolve', value: null });
  const owner = createHash('sha256').update('local').digest('hex').slice(0, 16);
  assert.deepEqual(readFileSync(join(dataFolder, 'note-images', owner, `${videoId}.webm`)), video);
});

// A paste of one PNG file, as the clipboard hands a copied image to the page; answers whether the page took it.
const pasteImageInPage = (done, selector, base64) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const data = new DataTransfer();
  data.items.add(new File([bytes], 'image.png', { type: 'image/png' }));
  const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
  document.querySelector(selector).dispatchEvent(event);
  done(event.defaultPrevented);
};

const css = (selector) => By.css(selector);

async function click(selector) {
  if (process.env.NOTES_TRACE) process.stderr.write(`click ${selector}\n`);
  const element = await app.driver.wait(until.elementLocated(css(selector)), 20000);
  await app.driver.wait(until.elementIsVisible(element), 20000);
  await element.click();
  return element;
}

/**
 * With ZARP_E2E_SHOTS set, keeps a picture of the main window there to look at. The X server is asked
 * (ImageMagick's import): the driver's own screenshot does not answer under Xvfb.
 */
async function shot(name) {
  if (!process.env.ZARP_E2E_SHOTS) return;
  await app.driver.sleep(400);
  const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', 'Zarp Calendar'], { encoding: 'utf8' })
    .trim()
    .split('\n')[0];
  execFileSync('import', ['-window', window, join(process.env.ZARP_E2E_SHOTS, `${name}.png`)]);
}

/** Types at the end of the first line editor inside `container`, then leaves it so the edit settles. */
async function typeInto(container, text) {
  const line = await app.driver.wait(until.elementLocated(css(`${container} .cm-content`)), 20000);
  await line.click();
  await app.driver.actions({ async: true }).sendKeys('\uE010').perform(); // End
  await line.sendKeys(text);
  await click('[data-testid="notes-search"]');
}

const waitFile = (path, expected, what) =>
  app.waitFor(() => existsSync(path) && readFileSync(path, 'utf8') === expected, { what, timeoutMs: 20000 });

test('the connections dialog imports a copied Apple Notes library, the notes only in its log too', async () => {
  const { driver } = app;
  const listing = () => readdirSync(appleLibrary).sort().join(' ');
  const before = listing();
  await click('a[href="/notes"]');
  await click('[data-testid="notes-connections-open"]');
  await click('[data-testid="tab-apple"]');
  await click('[data-testid="apple-choose"]');
  const folders = await driver.wait(
    until.elementLocated(css('[data-testid="apple-folders"], [data-testid="apple-error"]')),
    20000,
  );
  assert.match(await folders.getText(), /Travel · iCloud/);
  await shot('notes-dialog-apple-folders');
  await click('[data-testid="apple-import"]');
  const result = await driver.wait(until.elementLocated(css('[data-testid="apple-result"]')), 20000);
  assert.match(await result.getText(), /(已导入 2 条|Imported 2 notes)/);
  assert.equal(listing(), before);

  // The new workspace shows each note, newest first: the one only in the log, then the older one without its
  // repeated title line.
  await click('[data-testid="apple-open"]');
  let seen = [];
  await app
    .waitFor(
      async () => {
        const notes = await driver.findElements(css('.imported-note'));
        seen = await Promise.all(
          notes.map(async (note) => [await note.findElement(css('h3')).getText(), await note.findElement(css('pre')).getText()]),
        );
        return seen.length === 2;
      },
      { what: 'the imported notes', timeoutMs: 20000 },
    )
    .catch((e) => assert.fail(`${e.message}: ${JSON.stringify(seen)}`));
  assert.deepEqual(seen, [
    ['Harbour Walk', 'only in the log'],
    ['Trip Plan', 'Pack the tent'],
  ]);
});

test('the Notes page writes a vault note, keeps a conflicting edit, and finds a note by a word', async () => {
  const { driver } = app;
  await click('a[href="/notes"]');
  await driver.wait(until.elementLocated(css('[data-testid="daily-stream"]')), 20000);

  // A vault picked in the connections dialog becomes a note workspace.
  await click('[data-testid="notes-connections-open"]');
  await driver.wait(until.elementLocated(css('[data-testid="vault-page"]')), 20000);
  await shot('notes-dialog-vault');
  await click('[data-testid="tab-apple"]');
  await click('[data-testid="apple-choose"]');
  // A folder without "NoteStore.sqlite" (the pick answers the vault from now on) is refused with the core's text.
  const appleError = await driver.wait(until.elementLocated(css('[data-testid="apple-error"]')), 20000);
  assert.equal(await appleError.getText(), '所选文件夹不是 Apple 备忘录资料库');
  await shot('notes-dialog-apple');
  await click('[data-testid="tab-vault"]');
  await click('[data-testid="vault-choose"]');
  await driver.wait(until.elementLocated(css('[data-testid="vault-editor"]')), 20000);

  const plan = join(pickedVault, 'Plan.md');
  await typeInto('[data-testid="vault-editor"]', ' edited');
  await waitFile(plan, 'first line edited', 'the edit to reach the vault file');

  // An image pasted into the note lands in the vault as "Pasted image <time>.png", embedded below the text and
  // shown from its "vault-file:" reference.
  assert.equal(await inPage(driver, pasteImageInPage, '[data-testid="vault-editor"] .cm-content', PNG.toString('base64')), true);
  const pasted = await app.waitFor(() => readdirSync(pickedVault).find((name) => /^Pasted image \d{14}\.png$/.test(name)), {
    what: 'the pasted image in the vault',
    timeoutMs: 20000,
  });
  assert.deepEqual(readFileSync(join(pickedVault, pasted)), PNG);
  await waitFile(plan, `first line edited\n![[${pasted}]]`, 'the embed to reach the note');
  const shown = await app.waitFor(
    () =>
      driver.executeScript(() => {
        const image = document.querySelector('[data-testid="vault-editor"] img[data-testid="note-image"]');
        return image && image.complete && image.naturalWidth > 0 ? { src: image.src, alt: image.alt, width: image.naturalWidth } : null;
      }),
    { what: 'the pasted image shown in the note', timeoutMs: 20000 },
  );
  // The note's "vault-file:" reference is read through obsidian_vault_read_image into a blob the page owns.
  assert.match(shown.src, /^blob:/);
  assert.equal(shown.alt, pasted);
  assert.equal(shown.width, 1);

  // Changed on disk meanwhile: the next edit is not written, and says so.
  writeFileSync(plan, 'changed on disk');
  await typeInto('[data-testid="vault-editor"]', ' again');
  await driver.wait(until.elementLocated(css('[data-testid="vault-conflict"]')), 20000);
  assert.equal(readFileSync(plan, 'utf8'), 'changed on disk');
  const kept = await driver.findElement(css('[data-testid="vault-editor"] .cm-content')).getText();
  assert.equal(kept, 'first line edited again');
  await shot('notes-conflict');

  // A page of our own, linked from today's note, is found by a word of its text.
  await click('[data-testid="notes-new-page"]');
  const title = await driver.wait(until.elementLocated(css('[data-testid="note-title"]')), 20000);
  await title.sendKeys('\uE009a');
  await title.sendKeys('\uE003');
  await title.sendKeys('Project Plan\uE007');
  await typeInto('[data-testid="note-editor"]', 'Milestones for the zebrafish study');
  await click('[data-testid="notes-tab-daily"]');
  const today = await driver.wait(until.elementLocated(css('[data-testid^="daily-editor-"]')), 20000);
  const todayId = await today.getAttribute('data-testid');
  await typeInto(`[data-testid="${todayId}"]`, 'Met about [[Project Plan]]');
  await driver.wait(until.elementLocated(css('.note-link-chip[data-kind="笔记"]')), 20000);
  await shot('notes-daily-stream');

  await click('[data-testid="notes-tab-pages"]');
  await driver.wait(until.elementsLocated(css('[data-testid="page-row"]')), 20000);
  await shot('notes-page-list');

  const search = await driver.findElement(css('[data-testid="notes-search"]'));
  await app.waitFor(
    async () => {
      await search.sendKeys('\uE009a');
      await search.sendKeys('\uE003');
      await search.sendKeys('zebrafish');
      await driver.sleep(1000);
      const results = await driver.findElements(css('[data-testid="notes-search-results"]'));
      return results.length > 0 && (await results[0].getText()).includes('Project Plan');
    },
    { what: 'search to find the note by a word of its text', timeoutMs: 30000 },
  );
  await (await driver.findElement(css('[data-testid="notes-search-results"] button'))).click();
  await driver.wait(until.elementLocated(css('[data-testid="references"]')), 20000);
  await shot('notes-page-references');

  await click('[data-testid="notes-tab-graph"]');
  await driver.wait(until.elementLocated(css('[data-testid="note-graph"] .graph-node')), 20000);
  await driver.sleep(1500);
  await shot('notes-graph');
});

test("the calendar's note button opens that day in the notes", async () => {
  const { driver } = app;
  await click('a[href="/"]');
  await click('.day-note-button:not([disabled])');
  const url = await app.waitFor(
    async () => {
      const href = await driver.getCurrentUrl();
      return /\/notes\?day=\d{4}-\d{2}-\d{2}$/.test(href) ? href : null;
    },
    { what: 'the notes page on a day' },
  );
  const day = /day=(\d{4}-\d{2}-\d{2})/.exec(url)[1];
  const article = await driver.wait(until.elementLocated(css(`[data-testid="stream-day-${day}"]`)), 20000);
  assert.equal(await article.getAttribute('data-focused'), 'true');
});

// A paste of one file of any type, as the clipboard hands a copied file to the page.
const pasteFileInPage = (done, selector, base64, name, type) => {
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  const data = new DataTransfer();
  data.items.add(new File([bytes], name, { type }));
  const event = new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
  document.querySelector(selector).dispatchEvent(event);
  done(event.defaultPrevented);
};

// Seeks the note's video to `seconds` and answers where it stands once the seek is done, or the player's error.
const seekVideoInPage = (done, seconds) => {
  const video = document.querySelector('[data-testid="note-editor"] video[data-testid="note-video"]');
  const answer = () => done({ time: video.currentTime, duration: video.duration, ready: video.readyState, error: video.error?.code ?? null });
  video.addEventListener('seeked', answer, { once: true });
  video.addEventListener('error', answer, { once: true });
  video.currentTime = seconds;
};

test('a 10 MB WebM pasted into a page is stored as a note video, plays, and seeks past its first 4 MiB', async () => {
  const { driver } = app;
  // Seven seconds of noise at a high rate: about 10 MB that no encoder squeezes.
  const clip = join(home, 'clip.webm');
  execFileSync('ffmpeg', ['-v', 'error', '-y', '-f', 'lavfi', '-i', 'testsrc=duration=7:size=320x240:rate=15',
    '-vf', 'noise=alls=100:allf=t', '-c:v', 'libvpx', '-qmin', '0', '-qmax', '4', '-b:v', '20M',
    '-deadline', 'realtime', '-cpu-used', '16', clip]);
  const video = readFileSync(clip);
  assert.ok(video.length > 9 << 20, `${video.length} bytes`);

  await click('a[href="/notes"]');
  await click('[data-testid="notes-new-page"]');
  const title = await driver.wait(until.elementLocated(css('[data-testid="note-title"]')), 20000);
  await title.sendKeys('\uE009a');
  await title.sendKeys('\uE003');
  await title.sendKeys('Clip\uE007');
  await driver.wait(until.elementLocated(css('[data-testid="note-editor"] .cm-content')), 20000);
  const pasted = await inPage(driver, pasteFileInPage, '[data-testid="note-editor"] .cm-content', video.toString('base64'),
    'clip.webm', 'video/webm');
  assert.equal(pasted, true);

  // Stored once, byte for byte, in the local owner's folder under the id the note line names.
  const owner = createHash('sha256').update('local').digest('hex').slice(0, 16);
  const folder = join(dataFolder, 'note-images', owner);
  const stored = await app.waitFor(
    () => existsSync(folder) && readdirSync(folder).find((name) => name.endsWith('.webm') && name !== '7c9e6679-7425-40de-944b-e07fc1f90ae7.webm'),
    { what: 'the pasted video in the note store', timeoutMs: 30000 },
  );
  assert.deepEqual(readFileSync(join(folder, stored)), video);
  const line = await app.waitFor(
    async () => {
      const text = await driver.findElement(css('[data-testid="note-editor"]')).getText();
      return text.includes(`zarp-video:${stored.slice(0, 36)}`) ? text : null;
    },
    { what: 'the video line in the note', timeoutMs: 20000 },
  );
  assert.match(line, /!\[clip\.webm\]\(zarp-video:[0-9a-f-]{36}\)/);

  // The player reads its metadata, then seeks to 6 s of 7: past the first 4 MiB, which one range alone holds.
  await app.waitFor(
    () => driver.executeScript(() => document.querySelector('[data-testid="note-editor"] video[data-testid="note-video"]')?.readyState >= 1),
    { what: 'the video to load its metadata', timeoutMs: 30000 },
  );
  const seeked = await inPage(driver, seekVideoInPage, 6);
  assert.equal(seeked.error, null, JSON.stringify(seeked));
  assert.ok(Math.abs(seeked.duration - 7) < 0.2, JSON.stringify(seeked));
  assert.ok(Math.abs(seeked.time - 6) < 0.2, JSON.stringify(seeked));
  await shot('notes-video');
});

// Last, with a program of its own that has no scripted answer: the desktop's own folder panel (GTK's, no portal
// under Xvfb) is typed into with xdotool as a person would, and the typed vault opens.
test('the real folder panel picks a vault typed into it', async () => {
  await app.stop();
  app = undefined;
  const typedHome = mkdtempSync(join(tmpdir(), 'zarp-e2e-notes-typed-'));
  const typedVault = join(typedHome, 'Typed Vault');
  mkdirSync(typedVault);
  writeFileSync(join(typedVault, 'Typed.md'), 'typed note');
  try {
    app = await startApp({ home: typedHome });
    await closeFirstRunGuide(app);
    const { driver } = app;
    await click('a[href="/notes"]');
    await click('[data-testid="notes-connections-open"]');
    await click('[data-testid="vault-choose"]');
    const panel = execFileSync('xdotool', ['search', '--sync', '--onlyvisible', '--name', 'Obsidian'], {
      encoding: 'utf8',
      timeout: 20000,
    })
      .trim()
      .split('\n')[0];
    const xdo = (...args) => execFileSync('xdotool', args, { encoding: 'utf8', timeout: 10000 });
    // The panel's windows of the moment (xdotool answers 1 when none matches: the panel has closed).
    const panels = () => {
      try {
        return xdo('search', '--onlyvisible', '--name', 'Obsidian').trim().split('\n');
      } catch {
        return [];
      }
    };
    const panelOpen = () => panels().length > 0;
    const typeLocation = (window) => {
      xdo('windowfocus', '--sync', window);
      xdo('key', '--window', window, 'ctrl+l');
      xdo('key', '--window', window, 'ctrl+a', 'BackSpace');
      xdo('type', '--window', window, '--delay', '20', `${typedVault}/`);
      xdo('key', '--window', window, 'Return');
    };
    typeLocation(panel);
    // The location entry may only have opened the folder: the panel's default answer (Return) accepts it. On a busy
    // machine keys can land before the entry holds the focus: after three answers that did not close the panel the
    // location is typed again, into each window of that name (the first one found may not have been the panel).
    let answeredAt = Date.now();
    let answers = 0;
    await app
      .waitFor(
        async () => {
          // The vault's note page, with the note's text: the typed folder was taken.
          const pages = await driver.findElements(css('[data-testid="vault-note"]'));
          if (pages.length > 0 && (await pages[0].getText()).includes('typed note')) return true;
          const shown = panels();
          if (Date.now() - answeredAt < 3000 || shown.length === 0) return false;
          try {
            if (++answers % 4 === 0) shown.forEach(typeLocation);
            else xdo('key', '--window', shown.includes(panel) ? panel : shown[0], 'Return');
          } catch {
            // The panel closed between the search and the keys: the typed folder was taken.
          }
          answeredAt = Date.now();
          return false;
        },
        { what: 'the typed vault to open', timeoutMs: 90000, stepMs: 200 },
      )
      .catch(async (error) => {
        const page = await driver
          .findElement(css('body'))
          .then((body) => body.getText())
          .then((text) => text.slice(0, 2000))
          .catch(() => '(no page text)');
        let windows = '';
        try {
          const ids = xdo('search', '--onlyvisible', '--name', '.').trim().split('\n');
          windows = ids.map((id) => `${id} "${xdo('getwindowname', id).trim()}"`).join(', ');
        } catch {
          windows = '(none)';
        }
        const notes = await driver
          .findElements(css('[data-testid="vault-note"]'))
          .then((found) => Promise.all(found.map((e) => e.getText())))
          .catch((e) => [`(${e.name})`]);
        windows += `; vault note pages: ${JSON.stringify(notes)}`;
        throw new Error(
          `${error.message}; the panel (first ${panel}) is ${panelOpen() ? 'open' : 'closed'}; windows shown: ${windows}; the page says: ${page}`,
        );
      });
  } finally {
    await app?.stop();
    app = undefined;
    rmSync(typedHome, { recursive: true, force: true });
  }
});
