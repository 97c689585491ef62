// Takes docs/screenshots/usage-day.png, usage-week.png, pomodoro-running.png
// and timeline.png from the real program (nanocycle.png comes from
// nanocycle-screenshots.mjs), over a seeded workspace (the usage plugin
// installed, timeline entries, daily notes) and a usage store filled with a
// week of intervals through SQLite while the program runs (the store is in
// write-ahead-log mode).
// Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1440x900x24" node usage-screenshots.mjs [folder]
import { execFileSync } from 'node:child_process';
import { readdirSync, existsSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { callOk, closeFirstRunGuide, startApp } from './harness.mjs';

const out = resolve(process.argv[2] ?? join(import.meta.dirname, '../../docs/screenshots'));
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
const shoot = async (name) => {
  await pause(1000);
  execFileSync('import', ['-window', 'root', join(out, name)]);
};
const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const dayKey = (offset) => {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const at = (offset, hour, minute = 0) =>
  new Date(now.getFullYear(), now.getMonth(), now.getDate() + offset, hour, minute).getTime();

const entry = (i, fields) => ({ id: `e${i}`, tags: [], target: 'task', ...fields });
const entries = [
  entry(1, {
    key: 'task:t1',
    targetId: 't1',
    title: 'Outline chapter 3',
    status: 'done',
    before: 'doing',
    at: at(0, 10, 12),
    projectId: 'p1',
    projectName: 'Write the book',
    tags: ['writing'],
  }),
  entry(2, {
    key: 'task:t2',
    targetId: 't2',
    title: 'Book the movers',
    status: 'doing',
    before: 'todo',
    at: at(0, 9, 40),
  }),
  entry(3, {
    key: `day:${dayKey(0)}:l2`,
    targetId: dayKey(0),
    target: 'day',
    title: 'Call the bank',
    status: 'done',
    before: 'todo',
    at: at(0, 9, 5),
    tags: ['admin'],
  }),
  entry(4, {
    key: 'task:t3',
    targetId: 't3',
    title: '整理会议纪要',
    status: 'todo',
    before: 'done',
    at: at(-1, 17, 30),
    tags: ['工作'],
  }),
  entry(5, {
    key: 'task:t1:line:0',
    targetId: 't1',
    title: 'Collect sources',
    status: 'done',
    before: 'todo',
    at: at(-1, 15, 2),
    projectName: 'Write the book',
  }),
  entry(6, {
    key: 'task:t4',
    targetId: 't4',
    title: 'Plant tomatoes',
    status: 'todo',
    before: 'idea',
    at: at(-2, 11, 0),
  }),
  entry(7, {
    key: 'task:t5',
    targetId: 't5',
    title: 'Renew passport',
    status: 'scheduled',
    before: 'todo',
    at: at(-35, 14, 20),
  }),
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
  ...fields,
});
const tasks = [
  task('t1', 'Outline chapter 3', { status: 'done', inboxStage: '已完成' }),
  task('t2', 'Book the movers', { inboxStage: '进行中' }),
  task('t3', '整理会议纪要'),
  task('t4', 'Plant tomatoes'),
];
const dailyNotes = {
  [dayKey(0)]: [
    { id: 'n1', text: 'Morning writing #nano-cycle', indent: 0 },
    { id: 'n2', text: 'Goal: finish the outline of chapter 3', indent: 1 },
    { id: 'n3', text: 'Distractions: mail, one call', indent: 1 },
    { id: 'n4', text: 'Review: the outline holds; sources next', indent: 1 },
    { id: 'l2', text: 'Call the bank', indent: 0, todo: true },
  ],
  [dayKey(-1)]: [
    { id: 'm1', text: '下午整理 #微循环', indent: 0 },
    { id: 'm2', text: '目标：会议纪要发出去', indent: 1 },
  ],
};
const plugins = {
  'zarp.usage': { enabled: true, granted: ['storage', 'usage.track'], storage: {}, records: [] },
  timeline: { enabled: true, granted: ['storage'], storage: { entries }, records: [] },
};

// A day's use: applications through the working hours, with a lunch away.
function usageRows() {
  const apps = [
    ['Terminal', 'XTerm', 'vim usage_watcher.cpp'],
    ['Visual Studio Code', 'Code', 'UsagePanel.tsx — zarp'],
    ['Google Chrome', 'Google-chrome', ''],
    ['Slack', 'Slack', ''],
    ['Figma', 'Figma', 'Usage page'],
    ['Files', 'Nautilus', 'Downloads'],
    ['Spotify', 'Spotify', ''],
  ];
  const windows = [];
  const away = [];
  for (let offset = -7; offset <= 0; offset++) {
    let t = at(offset, 8, 40 + offset);
    const end = offset === 0 ? Math.min(now.getTime(), at(0, 18)) : at(offset, 18, 10);
    let i = Math.abs(offset);
    while (t < end) {
      if (t >= at(offset, 12, 30) && t < at(offset, 13, 20)) {
        away.push([t, at(offset, 13, 20)]);
        t = at(offset, 13, 20);
        continue;
      }
      const [app, bundle, title] = apps[(i * 3 + (i >> 3)) % apps.length];
      const length = (4 + ((i * 7) % 23)) * 60_000;
      windows.push([t, Math.min(end, t + length), app, bundle, title]);
      t += length;
      i++;
    }
  }
  return { windows, away };
}

let app;
try {
  app = await startApp({});
  await closeFirstRunGuide(app);
  const { driver, By, until } = app;
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1440, height: 900 });
  const document = (await callOk(app, 'document_load', {})) ?? {};
  await callOk(app, 'document_save', { document: { ...document, plugins, tasks, dailyNotes } });
  const status = await callOk(app, 'usage_configure', { config: { enabled: true, allowed: true, titles: true } });

  // The store of the scope in use, filled beside the running watcher.
  const data = join(app.home, '.local/share');
  const appFolder = readdirSync(data).find((name) => existsSync(join(data, name, 'usage', status.scope)));
  const store = join(data, appFolder, 'usage', status.scope, 'usage.sqlite');
  const { windows, away } = usageRows();
  const script = [
    'import json, sqlite3, sys',
    'rows = json.load(sys.stdin)',
    'db = sqlite3.connect(sys.argv[1], timeout=5)',
    // The store's own schema batch: the watcher has not opened the file yet.
    "db.executescript('PRAGMA journal_mode = WAL; CREATE TABLE IF NOT EXISTS window_events (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL, app TEXT NOT NULL, bundle TEXT NOT NULL DEFAULT \\'\\', title TEXT NOT NULL DEFAULT \\'\\', site TEXT NOT NULL DEFAULT \\'\\'); CREATE INDEX IF NOT EXISTS window_events_range ON window_events (end_ms, start_ms); CREATE TABLE IF NOT EXISTS afk_events (id INTEGER PRIMARY KEY, start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL); CREATE INDEX IF NOT EXISTS afk_events_range ON afk_events (end_ms, start_ms);')",
    "db.executemany('INSERT INTO window_events (start_ms, end_ms, app, bundle, title, site) VALUES (?, ?, ?, ?, ?, \\'\\')', rows['windows'])",
    "db.executemany('INSERT INTO afk_events (start_ms, end_ms) VALUES (?, ?)', rows['away'])",
    'db.commit()',
  ].join('\n');
  execFileSync('python3', ['-c', script, store], { input: JSON.stringify({ windows, away }) });

  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('a[href="/plugin/usage"]')), 20000).click();
  // Yesterday: a whole working day, whatever the hour of the run.
  await driver
    .wait(
      until.elementLocated(
        By.css('.usage-controls button[aria-label="Previous"], .usage-controls button[aria-label="上一个"]'),
      ),
      20000,
    )
    .click();
  await driver.wait(until.elementLocated(By.css('[data-testid="usage-page"] .usage-item-label')), 20000);
  await shoot('usage-day.png');
  await driver
    .findElement(
      By.xpath(
        "//div[contains(@class,'usage-controls')]//button[normalize-space(.)='Week' or normalize-space(.)='周']",
      ),
    )
    .click();
  await pause(1500);
  await shoot('usage-week.png');

  await driver.findElement(By.css('a[href="/plugin/pomodoro"]')).click();
  const start = await driver.wait(
    until.elementLocated(By.xpath("//div[contains(@class,'pomodoro-buttons')]/button[contains(@class,'primary')]")),
    20000,
  );
  await start.click();
  await pause(3500);
  await shoot('pomodoro-running.png');

  await driver.findElement(By.css('a[href="/plugin/timeline"]')).click();
  await driver.wait(until.elementLocated(By.css('.timeline-entry')), 20000);
  await shoot('timeline.png');

  console.log(`screenshots in ${out}`);
} finally {
  await app?.stop();
}
