// Takes docs/screenshots/recorder-toolbar.png (a task's editor with
// recording enabled: the "Enable Recording" box and the recorder toolbar)
// and recorder-sign-in.png (the start without a signed-in account: the
// sign-in popover) from the real program.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1440x900x24" node recording-screenshots.mjs [folder]
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { callOk, closeFirstRunGuide, startApp } from './harness.mjs';

const out = resolve(process.argv[2] ?? join(import.meta.dirname, '../../docs/screenshots'));

const tasks = [
  {
    id: 't1',
    title: 'Weekly planning meeting',
    hours: 1,
    projectId: '',
    status: 'unscheduled',
    priority: 0,
    inboxStage: '进行中',
    origin: 'task',
    createdAt: '2026-12-15T09:00:00.000Z',
    notes: 'Agenda: roadmap, hiring, budget',
    recordingEnabled: true,
  },
];

let app;
try {
  app = await startApp({});
  await closeFirstRunGuide(app);
  const { driver, By, until } = app;
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  const document = (await callOk(app, 'document_load', {})) ?? {};
  await callOk(app, 'document_save', { document: { ...document, tasks } });
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('a[href="/projects"]')), 20000).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="board-tasks"]')), 20000).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="mode-kanban"]')), 10000).click();
  const card = await driver.wait(until.elementLocated(By.css('[data-task-card="t1"]')), 10000);
  await driver.actions().doubleClick(card).perform();
  await driver.wait(until.elementLocated(By.css('[data-testid="recorder-toolbar"]')), 10000);
  await new Promise((r) => setTimeout(r, 800));
  execFileSync('import', ['-window', 'root', join(out, 'recorder-toolbar.png')]);
  await driver.findElement(By.css('[data-testid="recorder-toolbar"] button')).click();
  await driver.wait(until.elementLocated(By.css('.recorder-popover')), 10000);
  await new Promise((r) => setTimeout(r, 500));
  execFileSync('import', ['-window', 'root', join(out, 'recorder-sign-in.png')]);
  console.log(`screenshots in ${out}`);
} finally {
  await app?.stop();
}
