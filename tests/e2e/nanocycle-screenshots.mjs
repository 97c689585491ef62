// Takes docs/screenshots/nanocycle.png from the real program: the nano-cycle
// page over daily notes holding a cycle written in full (today, in the middle
// of its work stage), a bare hand-written "#nano-cycle" line with a note under
// it, and a Chinese cycle of the day before.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1440x900x24" node nanocycle-screenshots.mjs [folder]
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { callOk, closeFirstRunGuide, startApp } from './harness.mjs';

const out = resolve(process.argv[2] ?? join(import.meta.dirname, '../../docs/screenshots'));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const dayKey = (offset) => {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const lines = (id, rows) => rows.map(([indent, text], i) => ({ id: i === 0 ? id : `${id}.${i}`, text, indent }));

const dailyNotes = {
  [dayKey(0)]: [
    { id: 'standup', text: 'Stand-up at 08:45', indent: 0 },
    ...lines('essay', [
      [0, 'Chapter 3 outline #nano-cycle'],
      [1, '09:00–09:45 · Work · Energy 3 · Elan 2 · Goal NA'],
      [1, 'Plan'],
      [2, 'Unclear: where the case study goes'],
      [2, 'Goal: a one-page outline'],
      [2, 'Done when: every section has a heading and a source'],
      [2, 'First step: reread the chapter 2 notes'],
      [2, 'Distractions: mail, the phone'],
      [1, 'Work'],
      [2, 'Listed six sections'],
      [2, 'Moved the case study to the end'],
      [1, 'Review'],
    ]),
    ...lines('bank', [
      [0, 'Call the bank #nano-cycle'],
      [1, 'ask about the transfer fee'],
    ]),
  ],
  [dayKey(-1)]: lines('minutes', [
    [0, '整理会议纪要 #微循环'],
    [1, '14:00–14:30 · 复盘 · 精力 2 · 干劲 3 · 目标 3'],
    [1, '计划'],
    [2, '目标：纪要发给全组'],
    [2, '第一步：听录音'],
    [1, '执行'],
    [2, '写完并发出'],
    [1, '复盘'],
    [2, '比预计快十分钟'],
  ]),
};

let app;
try {
  app = await startApp({});
  await closeFirstRunGuide(app);
  const { driver, By, until } = app;
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  const document = (await callOk(app, 'document_load', {})) ?? {};
  await callOk(app, 'document_save', { document: { ...document, dailyNotes } });
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('a[href="/plugin/nanocycle"]')), 20000).click();
  await driver.wait(until.elementLocated(By.css('.nano-cycle')), 20000);
  await pause(1000);
  execFileSync('import', ['-window', 'root', join(out, 'nanocycle.png')]);
  console.log(`screenshot in ${out}`);
} finally {
  await app?.stop();
}
