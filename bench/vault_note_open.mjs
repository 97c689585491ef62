// Opens large vault notes in the real program under WebKitWebDriver: a vault
// of three Markdown notes (1 KB; 512 KB of 6,755 lines; 5 MB of 66,676 lines:
// headings, paragraphs with links, list items, todos) picked through the Notes
// page's connections dialog. For each note: the time from the click on its
// name in the sidebar until the page shows its first line and the page's main
// thread is free again (a timer set then fires within 50 ms), the number of
// live editors and of elements, and the web process's resident memory. The
// vault's files are hashed before and after: opening changes nothing on disk.
//   xvfb-run -a -s "-screen 0 1440x900x24" node bench/vault_note_open.mjs [rounds=3] [limit-seconds=180]
// ZARP_APP picks the program.
import { createHash } from "node:crypto";
import { execFileSync } from "node:child_process";
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join } from "node:path";
import { closeFirstRunGuide, startApp } from "../tests/e2e/harness.mjs";
import { largeNote } from "../web/bench/largeNote.js";

const rounds = Number(process.argv[2] ?? 3);
const limitMs = Number(process.argv[3] ?? 180) * 1000;
const load = () => loadavg().map((l) => Number(l.toFixed(1)));
const median = (values) =>
  [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const home = mkdtempSync(join(tmpdir(), "zarp-bench-vault-"));
const vault = join(home, "Big Vault");
mkdirSync(vault);
const notes = [
  { path: "a-small.md", text: largeNote(20, 1024) },
  { path: "b-512k.md", text: largeNote(6_755, 512 * 1024) },
  { path: "c-5m.md", text: largeNote() },
];
for (const { path, text } of notes) writeFileSync(join(vault, path), text);
const digest = () =>
  notes.map(({ path }) => {
    const file = join(vault, path);
    return `${createHash("sha256").update(readFileSync(file)).digest("hex")} ${statSync(file).mtimeMs}`;
  });
const before = digest();

/** Resident memory of the program's web processes, in MiB. */
function webProcessMiB(pid) {
  try {
    const out = execFileSync("ps", ["-o", "rss=", "--ppid", String(pid)], {
      encoding: "utf8",
    });
    return Math.round(
      out
        .split("\n")
        .filter(Boolean)
        .reduce((sum, kb) => sum + Number(kb), 0) / 1024,
    );
  } catch {
    return null;
  }
}

let app;
try {
  app = await startApp({ home, env: { ZARP_TEST_FOLDER_PICK: vault } });
  const { driver, By, until } = app;
  await closeFirstRunGuide(app);
  await driver
    .manage()
    .window()
    .setRect({ x: 0, y: 0, width: 1440, height: 900 });
  await driver.manage().setTimeouts({ script: limitMs + 60_000 });
  const click = async (selector) =>
    (await driver.findElement(By.css(selector))).click();
  await click('a[href="/notes"]');
  await driver.wait(
    until.elementLocated(By.css('[data-testid="daily-stream"]')),
    20_000,
  );
  await click('[data-testid="notes-connections-open"]');
  await driver.wait(
    until.elementLocated(By.css('[data-testid="vault-page"]')),
    20_000,
  );
  await click('[data-testid="tab-vault"]');
  await click('[data-testid="vault-choose"]');
  await driver.wait(
    until.elementLocated(By.css('[data-testid="vault-note"]')),
    60_000,
  );

  console.log(
    `load ${load().join(" ")}, ${rounds} rounds, limit ${limitMs / 1000} s`,
  );
  for (const { path, text } of notes) {
    const firstLine = text.slice(0, text.indexOf("\n")).replace(/^## /, "");
    const times = [];
    let counts = null;
    for (let round = 0; round < rounds; round++) {
      // Away to the day stream first, so each open starts from no note.
      await click('[data-testid="notes-tab-daily"]');
      await driver.wait(
        until.elementLocated(By.css('[data-testid="daily-stream"]')),
        limitMs,
      );
      const button = await driver.findElement(
        By.xpath(
          `//div[contains(@class,'notes-vault')]//button[text()='${path}']`,
        ),
      );
      const opened = driver.executeAsyncScript(
        `const [button, path, first, done] = arguments;
         const t0 = performance.now();
         button.click();
         const check = () => {
           const page = document.querySelector('[data-testid="vault-note"]');
           const shown = page && page.querySelector('.note-path')?.textContent === path &&
             page.querySelector('.note-block .cm-content')?.textContent === first;
           if (!shown) return setTimeout(check, 10);
           const settled = () => {
             const t1 = performance.now();
             setTimeout(() => {
               if (performance.now() - t1 > 50) return settled();
               done({
                 ms: t1 - t0,
                 editors: page.querySelectorAll('.cm-editor').length,
                 elements: document.getElementsByTagName('*').length,
               });
             }, 0);
           };
           requestAnimationFrame(() => requestAnimationFrame(settled));
         };
         check();`,
        button,
        path,
        firstLine,
      );
      const result = await Promise.race([
        opened,
        new Promise((r) => setTimeout(() => r(null), limitMs)),
      ]);
      if (!result) {
        console.log(
          `${path}: not shown and settled within ${limitMs / 1000} s; web processes ${webProcessMiB(app.pid)} MiB`,
        );
        times.push(Infinity);
        break;
      }
      times.push(result.ms);
      counts = result;
    }
    const shown = times
      .map((t) => (Number.isFinite(t) ? t.toFixed(0) : "∞"))
      .join(", ");
    console.log(
      `${path} (${(text.length / 1024).toFixed(0)} KiB, ${text.split("\n").length} lines): open median ${median(times).toFixed(0)} ms [${shown}]` +
        (counts
          ? `, ${counts.editors} editors, ${counts.elements} elements`
          : "") +
        `, web processes ${webProcessMiB(app.pid)} MiB`,
    );
  }
  const after = digest();
  console.log(
    after.every((line, i) => line === before[i])
      ? "vault files unchanged"
      : `VAULT FILES CHANGED: ${after}`,
  );
} finally {
  await app?.stop();
  rmSync(home, { recursive: true, force: true });
}
