// Takes docs/screenshots/file-relations.png from the real program: the file
// relations page over a workspace whose notes link each other, whose canvas
// embeds a note and a task, whose tasks form a small tree, and whose daily
// note of today links the launch plan.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1440x900x24" node file-relations-screenshots.mjs [folder]
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { callOk, closeFirstRunGuide, startApp } from './harness.mjs';

const out = resolve(process.argv[2] ?? join(import.meta.dirname, '../../docs/screenshots'));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const today = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
const stamp = now.toISOString();

const note = (id, title, body, kind) => ({
  id,
  title,
  body,
  createdAt: stamp,
  updatedAt: stamp,
  ...(kind ? { kind } : {}),
});
const task = (id, title, parentId) => ({
  id,
  projectId: '',
  title,
  hours: 1,
  status: 'unscheduled',
  ...(parentId ? { parentId } : {}),
});

const notes = [
  note('plan', 'Launch plan', 'Goals in [[Pricing research]]; steps in [[Launch checklist]].'),
  note('checklist', 'Launch checklist', 'Before the release: [[Ship version 2]] and [[Design review]].'),
  note('pricing', 'Pricing research', 'Compare with [[Competitor notes]].'),
  note('competitors', 'Competitor notes', ''),
  note('design', 'Design review', 'Follow-ups in [[Launch checklist]].'),
  note('reading', 'Reading list', 'Books for the quarter.'),
  note('board', 'Launch board', '[[Launch plan]] [[Write release notes]] [[Design review]]', 'canvas'),
];
const tasks = [
  task('ship', 'Ship version 2'),
  task('release-notes', 'Write release notes', 'ship'),
  task('website', 'Update the website', 'ship'),
  task('qa', 'QA pass', 'ship'),
  task('regression', 'Regression suite', 'qa'),
];
const dailyNotes = { [today]: [{ id: 'standup', text: 'Walk through the [[Launch plan]]', indent: 0 }] };

let app;
try {
  app = await startApp({});
  await closeFirstRunGuide(app);
  const { driver, By, until } = app;
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  const document = (await callOk(app, 'document_load', {})) ?? {};
  await callOk(app, 'document_save', { document: { ...document, notes, tasks, dailyNotes } });
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('a[href="/plugin/graph"]')), 20000).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="file-relations-graph"]')), 20000);
  await pause(1000);
  execFileSync('import', ['-window', 'root', join(out, 'file-relations.png')]);
  console.log(`screenshot in ${out}`);
} finally {
  await app?.stop();
}
