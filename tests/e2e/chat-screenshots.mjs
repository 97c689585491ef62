// Takes docs/screenshots/chat-panel.png, chat-task.png and models-accounts.png
// from the real program: a saved chat thread (a reply with tool steps, an
// answer block and a pending proposal) in the main window's chat panel under
// Claude Code's usage meters (read from the limits cache its runs keep), a
// task chat, and Settings → Models & Accounts. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1600x1000x24" node chat-screenshots.mjs
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { callOk, closeFirstRunGuide, startApp } from './harness.mjs';

const out = resolve(process.argv[2] ?? join(import.meta.dirname, '../../docs/screenshots'));
const pad = (n) => String(n).padStart(2, '0');
const now = new Date();
const iso = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const tomorrow = iso(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1));
const shot = (name) => execFileSync('import', ['-window', 'root', join(out, name)]);

const answer = [
  '好的，明天下午 **14:00–15:00** 是空的，我已经提交了“写周报”的建议，确认后才会写入日历。',
  '',
  '```openui-lang',
  JSON.stringify({
    component: 'Stack',
    children: [
      {
        component: 'Agenda',
        props: {
          title: '明天',
          items: [
            { time: '10:00–11:30', title: '产品评审', date: tomorrow },
            {
              time: '14:00–15:00',
              title: '写周报',
              date: tomorrow,
              note: '新建议',
            },
          ],
        },
      },
      {
        component: 'Stats',
        props: {
          items: [
            { label: '专注时间', value: '3.5 h' },
            { label: '会议', value: '2' },
          ],
        },
      },
      {
        component: 'Actions',
        props: {
          buttons: [
            {
              label: '换到 16:00',
              action: { type: 'continue_conversation', text: '改到下午四点' },
            },
          ],
        },
      },
    ],
  }),
  '```',
].join('\n');

// The limits Claude Code's runs last reported: a five-hour window 80% used, a weekly one at 95%.
const home = mkdtempSync(join(tmpdir(), 'zarp-chat-shots-'));
const limits = join(
  home,
  '.local/share',
  process.env.ZARP_E2E_LEGACY_DATA_FOLDER ?? 'app.zarp.calendar.dev',
  'agent-limits',
);
mkdirSync(limits, { recursive: true, mode: 0o700 });
const seconds = Math.floor(Date.now() / 1000);
writeFileSync(
  join(limits, 'claude.json'),
  JSON.stringify({
    windows: [
      { windowMinutes: 300, usedPercent: 80, resetsAt: seconds + 5400 },
      { windowMinutes: 10080, usedPercent: 95, resetsAt: seconds + 3 * 86400 },
    ],
    plan: 'max',
    updatedAt: seconds,
  }),
  { mode: 0o600 },
);
const app = await startApp({ home });
try {
  const { driver, By, until } = app;
  await driver.wait(until.elementLocated(By.css('[data-testid="day-blocks"][data-ready="true"]')), 30000);
  await closeFirstRunGuide(app);
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1600, height: 1000 });

  const stored = await callOk(app, 'document_load', {});
  const t0 = Date.now() - 60000;
  stored.agent = { kind: 'cli', id: 'claude' };
  stored.agentApprovalMode = 'request';
  stored.aiOpen = true;
  stored.blocks = [
    ...(stored.blocks ?? []),
    {
      id: 'b-review',
      title: '产品评审',
      date: tomorrow,
      startMin: 600,
      endMin: 690,
      category: 'meeting',
      status: 'confirmed',
    },
    {
      id: 'b-report',
      title: '写周报',
      date: tomorrow,
      startMin: 840,
      endMin: 900,
      category: 'focus',
      status: 'proposed',
    },
  ];
  stored.proposals = {
    'p-report': {
      id: 'p-report',
      messageId: 'm-reply',
      blockIds: ['b-report'],
      included: { 'b-report': true },
      status: 'pending',
      summary: '写周报',
      updates: [],
      deletes: [],
      workspace: {},
    },
  };
  stored.threads = {
    't-chat': {
      id: 't-chat',
      title: '新建 AI 对话',
      scope: 'global',
      scopeKey: 'global',
      updatedAt: t0,
      tabOpen: true,
      messages: [
        {
          id: 'm-user',
          role: 'user',
          text: '明天下午两点安排一小时写周报',
          createdAt: t0,
        },
        {
          id: 'm-reply',
          role: 'assistant',
          text: answer,
          createdAt: t0 + 1000,
          completedAt: t0 + 9000,
          proposalId: 'p-report',
          proposalIds: ['p-report'],
          trace: [
            {
              id: 's1',
              name: 'mcp__zarpcalendar__read_schedule',
              label: '正在读取日程',
              done: true,
            },
            {
              id: 's2',
              name: 'mcp__zarpcalendar__search_tasks',
              label: '搜索全部任务',
              detail: '周报',
              done: true,
            },
            {
              id: 's3',
              name: 'mcp__zarpcalendar__propose_blocks',
              label: '正在提交新建',
              done: true,
            },
          ],
        },
      ],
    },
  };
  stored.tasks = [
    ...(stored.tasks ?? []),
    { id: 'task-report', projectId: '', title: '整理本周周报', hours: 1, status: 'unscheduled', inboxStage: '待办' },
  ];
  stored.threads['t-task'] = {
    id: 't-task',
    title: '周报要点',
    taskId: 'task-report',
    scope: 'task',
    scopeKey: 'global',
    updatedAt: t0 - 5000,
    tabOpen: false,
    messages: [
      {
        id: 'm-task-user',
        role: 'user',
        text: '这周周报要写哪几块？',
        createdAt: t0 - 9000,
        pageContext: { kind: 'task', taskId: 'task-report' },
      },
      {
        id: 'm-task-reply',
        role: 'assistant',
        text: '建议分三块：\n\n1. **本周完成**：产品评审结论、上线准备\n2. **风险**：招聘进度偏慢\n3. **下周计划**：预算评审、路线图',
        createdAt: t0 - 8000,
        completedAt: t0 - 6000,
        trace: [
          { id: 'k1', name: 'mcp__zarpcalendar__read_task', label: '读取任务全文', detail: '整理本周周报', done: true },
        ],
      },
    ],
  };
  stored.activeByScope = { ...(stored.activeByScope ?? {}), global: 't-chat' };
  await callOk(app, 'document_save', {
    document: stored,
    expectedOwner: 'local',
  });
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('[data-testid="chat-panel"] [data-testid="chat-proposal"]')), 30000);
  await driver.executeScript('document.querySelector(\'[data-testid="calendar-grid-scroller"]\').scrollTop = 9 * 112');
  await new Promise((r) => setTimeout(r, 1500));
  shot('chat-panel.png');

  // The task chat, chosen in the panel's list of chats.
  await driver.executeScript(
    `const select = document.querySelector('.chat-threads');
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 't-task');
     select.dispatchEvent(new Event('change', { bubbles: true }));`,
  );
  await driver.wait(until.elementLocated(By.xpath("//*[contains(text(), '下周计划')]")), 10000);
  await new Promise((r) => setTimeout(r, 800));
  shot('chat-task.png');
  await driver.executeScript(
    `const select = document.querySelector('.chat-threads');
     Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 't-chat');
     select.dispatchEvent(new Event('change', { bubbles: true }));`,
  );
  await driver.wait(until.elementLocated(By.css('[data-testid="chat-proposal"]')), 10000);

  // The proposal confirmed from its card: the block stands in the calendar.
  await driver.findElement(By.css('[data-testid="chat-proposal"] button.primary')).click();
  await app.waitFor(
    async () =>
      (await callOk(app, 'document_load', {})).blocks.find((b) => b.id === 'b-report')?.status === 'confirmed',
    { what: 'the confirmed block to be saved' },
  );

  await driver.findElement(By.css('.settings-button')).click();
  const nav = await driver.wait(until.elementsLocated(By.css('.settings-nav button')), 10000);
  for (const button of nav) if (/模型与账号|Models & Accounts/.test(await button.getText())) await button.click();
  await driver.wait(until.elementLocated(By.css('[data-testid="models-accounts"] [data-testid="byok-status"]')), 10000);
  await new Promise((r) => setTimeout(r, 2500));
  shot('models-accounts.png');
  console.log(`screenshots in ${out}`);
} finally {
  await app.stop();
  rmSync(home, { recursive: true, force: true });
}
