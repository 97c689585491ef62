import { describe, expect, it } from 'vitest';
import type { Project, Task } from '../../workspace/records';
import { collectionRowMenu, projectRowMenu, projectTaskMenu, stageMenu, type MenuEntry } from './taskMenus';

function task(fields: Partial<Task> = {}): Task {
  return { id: 't', title: 'T', hours: 1, projectId: '', status: 'unscheduled', inboxStage: '待办', ...fields };
}

const projects: Project[] = [
  { id: 'p1', name: '写书', color: '#000', weeklyGoalHours: 0 },
  { id: 'p2', name: '旧项目', color: '#000', weeklyGoalHours: 0, archived: true },
  { id: 'p3', name: '搬家', color: '#000', weeklyGoalHours: 0 },
];

/** Each entry as its label, with its keys, tick and submenu labels. */
const shape = (entries: MenuEntry[]): string[] =>
  entries.map(
    (e) =>
      `${e.checked ? '✓' : ''}${e.label}${e.keys ? ` ${e.keys}` : ''}${e.submenu ? ` [${shape(e.submenu).join('|')}]` : ''}${e.panel ? ' …' : ''}`,
  );

describe('menus of task rows and cards', () => {
  const cases: Array<[string, Parameters<typeof collectionRowMenu>[0], string[]]> = [
    [
      'an idea in the inbox, without the chat',
      { collection: 'inbox', task: task({ inboxStage: '想法', projectId: 'p3' }), chatPresent: false, projects },
      ['编辑事项 ⌘E', '添加子想法', '转为待办 ⌘↵', '关联项目 [收件箱|写书|✓搬家]', '日历 …', '删除 ⌘⌫'],
    ],
    [
      'a sub-idea in the inbox, with the chat',
      { collection: 'inbox', task: task({ inboxStage: '想法', parentId: 'x' }), chatPresent: true, projects },
      [
        '编辑事项 ⌘E',
        '添加子想法',
        '移到上一层',
        '转为待办 ⌘↵',
        '添加到 AI 聊天 ⌘L',
        '关联项目 [✓收件箱|写书|搬家]',
        '日历 …',
        '删除 ⌘⌫',
      ],
    ],
    [
      'an open task in the task list',
      { collection: 'tasks', task: task(), chatPresent: true, projects },
      ['编辑事项 ⌘E', '新建子任务', '标为完成 ⌘↵', '添加到 AI 聊天 ⌘L', '日历 …', '删除 ⌘⌫'],
    ],
    [
      'a done subtask in the task list',
      { collection: 'tasks', task: task({ status: 'done', parentId: 'x' }), chatPresent: false, projects },
      ['编辑事项 ⌘E', '新建子任务', '移到上一层', '标为未完成 ⌘↵', '日历 …', '删除 ⌘⌫'],
    ],
  ];
  it.each(cases)('%s', (_name, context, expected) => {
    expect(shape(collectionRowMenu({ ...context, locale: 'zh' }))).toEqual(expected);
  });

  it('the inbox submenu moves to the chosen project or back to the inbox', () => {
    const menu = collectionRowMenu({ collection: 'inbox', task: task(), chatPresent: false, projects, locale: 'zh' });
    const submenu = menu.find((e) => e.action === 'associate')!.submenu!;
    expect(submenu.map((e) => [e.action, e.value])).toEqual([
      ['associate', ''],
      ['associate', 'p1'],
      ['associate', 'p3'],
    ]);
  });
});

describe('the stage menu of the stage mark', () => {
  const cases: Array<[string, Task, boolean, string[]]> = [
    ['an idea offers the board stages', task({ inboxStage: '想法' }), true, ['✓想法', '待办', '进行中', '已完成']],
    ['a task offers the task stages', task({ inboxStage: '进行中' }), false, ['待办', '✓进行中', '已完成']],
    [
      'a done task is ticked at done',
      task({ status: 'done', inboxStage: '已完成' }),
      false,
      ['待办', '进行中', '✓已完成'],
    ],
  ];
  it.each(cases)('%s', (_name, subject, isIdea, expected) => {
    expect(shape(stageMenu(subject, isIdea, 'zh'))).toEqual(expected);
  });
});

describe('menus of the project board', () => {
  const cases: Array<[string, MenuEntry[], string[]]> = [
    [
      'a folder task',
      projectTaskMenu(task(), true, true, 'zh'),
      ['编辑文件夹', '新建子任务', '添加到 AI 聊天', '删除文件夹'],
    ],
    [
      'a folder task without the chat',
      projectTaskMenu(task(), true, false, 'zh'),
      ['编辑文件夹', '新建子任务', '删除文件夹'],
    ],
    [
      'an open task',
      projectTaskMenu(task(), false, true, 'zh'),
      ['编辑任务', '标为完成', '新建子任务', '添加到 AI 聊天', '删除任务'],
    ],
    [
      'a done task',
      projectTaskMenu(task({ status: 'done' }), false, false, 'zh'),
      ['编辑任务', '标为未完成', '新建子任务', '删除任务'],
    ],
    ['the inbox row', projectRowMenu(true, 'zh'), ['新建项目']],
    ['a project row', projectRowMenu(false, 'zh'), ['新建项目', '复制', '删除']],
  ];
  it.each(cases)('%s', (_name, entries, expected) => {
    expect(shape(entries)).toEqual(expected);
  });
});
