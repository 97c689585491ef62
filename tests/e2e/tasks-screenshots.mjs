// Takes docs/screenshots/tasks-list.png (the task list with a row's menu open),
// tasks-project-board.png, tasks-kanban.png (the board by stage),
// tasks-editor.png (a card's inline editor) and tasks-side-panel.png (the task
// panel beside the calendar) from the real program, over a seeded workspace
// that holds Chinese titles and tags as well as English ones.
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1440x900x24" node tasks-screenshots.mjs [folder]
import { execFileSync } from 'node:child_process';
import { join, resolve } from 'node:path';
import { callOk, closeFirstRunGuide, startApp } from './harness.mjs';

const out = resolve(process.argv[2] ?? join(import.meta.dirname, '../../docs/screenshots'));
const pad = (n) => String(n).padStart(2, '0');
const today = new Date();
const day = (offset) => {
  const d = new Date(today.getFullYear(), today.getMonth(), today.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

const projects = [
  { id: 'p-book', name: 'Write the book', color: '#2383e2', weeklyGoalHours: 10, due: day(40) },
  { id: 'p-draft', name: 'First draft', color: '#8e5cd9', weeklyGoalHours: 6, parentId: 'p-book' },
  { id: 'p-move', name: 'Move flat', color: '#e9752b', weeklyGoalHours: 4 },
  { id: 'p-garden', name: 'Garden', color: '#31a164', weeklyGoalHours: 0 },
];
const task = (id, title, fields = {}) => ({
  id,
  title,
  hours: 1,
  projectId: '',
  status: 'unscheduled',
  priority: 0,
  inboxStage: '待办',
  origin: 'task',
  createdAt: `${day(-3)}T09:00:00.000Z`,
  ...fields,
});
const tasks = [
  task('t1', 'Outline chapter 3 #writing', { projectId: 'p-draft', origin: 'project', hours: 2 }),
  task('t2', 'Research sources #writing', { projectId: 'p-draft', origin: 'project', parentId: 't1' }),
  task('t3', 'Interview the editor', { projectId: 'p-book', origin: 'project', inboxStage: '进行中' }),
  task('t4', 'Book the movers #home', { projectId: 'p-move', origin: 'project' }),
  task('t5', 'Pack the kitchen #home', { projectId: 'p-move', origin: 'project', hours: 3 }),
  task('t6', 'Renew passport'),
  task('t7', 'Call the bank #admin'),
  task('t8', 'Plant tomatoes', { projectId: 'p-garden', origin: 'project' }),
  task('t9', 'Fix the bike light'),
  task('t10', 'Send the invoice #admin', { status: 'done', inboxStage: '已完成', doneOn: day(-1) }),
  task('t11', '整理会议纪要 #工作', { inboxStage: '进行中' }),
  task('t12', '给房东打电话'),
];

let app;
try {
  app = await startApp({});
  await closeFirstRunGuide(app);
  const { driver, By, until } = app;
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  const document = (await callOk(app, 'document_load', {})) ?? {};
  await callOk(app, 'document_save', { document: { ...document, projects, tasks } });
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('a[href="/projects"]')), 20000).click();

  await driver.wait(until.elementLocated(By.css('[data-testid="board-tasks"]')), 20000).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="mode-list"]')), 10000).click();
  const row = await driver.wait(until.elementLocated(By.css('[data-task-row="t7"]')), 10000);
  await driver.actions().contextClick(row).perform();
  await driver.wait(until.elementLocated(By.css('[role="menu"]')), 10000);
  await new Promise((r) => setTimeout(r, 800));
  execFileSync('import', ['-window', 'root', join(out, 'tasks-list.png')]);
  await driver.actions().sendKeys('\uE00C').perform();

  await driver.findElement(By.css('[data-testid="board-project"]')).click();
  await driver.wait(until.elementLocated(By.css('[data-project-row="p-draft"] .project-select')), 10000).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="project-page"]')), 10000);
  await new Promise((r) => setTimeout(r, 800));
  execFileSync('import', ['-window', 'root', join(out, 'tasks-project-board.png')]);

  await driver.findElement(By.css('[data-testid="board-tasks"]')).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="mode-kanban"]')), 10000).click();
  const card = await driver.wait(until.elementLocated(By.css('[data-task-card="t11"]')), 10000);
  await new Promise((r) => setTimeout(r, 800));
  execFileSync('import', ['-window', 'root', join(out, 'tasks-kanban.png')]);
  await driver.actions().doubleClick(card).perform();
  await driver.wait(until.elementLocated(By.css('[data-testid="task-editor"][data-task-id="t11"]')), 10000);
  await new Promise((r) => setTimeout(r, 800));
  execFileSync('import', ['-window', 'root', join(out, 'tasks-editor.png')]);
  await driver.actions().sendKeys('\uE00C').perform();

  await driver.findElement(By.css('a[href="/"]')).click();
  await driver.findElement(By.css('[data-testid="task-panel-toggle"]')).click();
  await driver.wait(until.elementLocated(By.css('[data-testid="task-side-panel"]')), 10000);
  await new Promise((r) => setTimeout(r, 800));
  execFileSync('import', ['-window', 'root', join(out, 'tasks-side-panel.png')]);
  console.log(`screenshots in ${out}`);
} finally {
  await app?.stop();
}
