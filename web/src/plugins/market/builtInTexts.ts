// What the market and the settings show of each built-in plugin beyond its
// name: its icon, its description and the "How it works" lines.
import { fixed, messageText, type Locale, type Message } from '../../shell/i18n';

const DESCRIPTIONS: Record<string, Message> = {
  'zarp.pomodoro': fixed(
    'Focus from a timebox, pause and resume, and record your actual focus time.',
    '从日程开始专注，可暂停和继续，并记录实际专注时长。',
  ),
  timeline: fixed('Review task and checkbox status changes by month.', '按月回顾任务和待办状态的变化。'),
  'zarp.usage': fixed(
    'Automatically records how long each app is used on this computer, by hour, day, and month, so you can see where your time goes. Data stays on this device.',
    '自动记录这台电脑上每个应用按小时、天和月的使用时长，让你看清时间花在哪里。数据只保存在本机。',
  ),
  'zarp.outline': fixed(
    'List headings beside note and task pages and jump to them.',
    '在笔记和任务页面旁列出标题，点击即可跳转。',
  ),
  'zarp.blocks': fixed(
    'Adds a Blocks view to the calendar: 24 rows a day, one cell per 15 minutes, so you plan time like stacking bricks. Elapsed time fills the cells like water.',
    '为日历添加方块视图：每天 24 行，每格 15 分钟，像搭积木一样规划时间。流逝的时间像水一样填满方格。',
  ),
  'zarp.file-graph': fixed(
    'Explore file links, task hierarchies and canvas embeds in global and local graphs.',
    '在全局和局部关系图中查看文件链接、任务层级和画布嵌入。',
  ),
  'zarp.clipboard': fixed(
    'Remembers the text, links, images and files you copy. Press ⌃⌘V to open it at the bottom of the screen and pick one to paste back into the app you were in. Data stays on this device; detected secrets stay in memory and are cleared after 5 minutes.',
    '记住你复制的文字、链接、图片和文件。按 ⌃⌘V 在屏幕底部打开，选一项即可粘贴回原来的应用。数据只保存在本机；识别出的机密只留在内存中，5 分钟后清除。',
  ),
  'zarp.screen-cat': fixed(
    "A pixel cat lives on your screen. Click it or press ⌥⇧Space to ask about what's on screen: a screenshot, a selected region, the current window or the text you selected, answered by the Claude Code or Codex you choose; events and to-dos it finds go into your calendar once you confirm. Fling it to a side edge for a sidebar, a corner for a speech bubble, or the bottom for an island.",
    '一只像素猫住在你的屏幕上。点它或按 ⌥⇧Space 询问屏幕上的内容：截图、选区、当前窗口或选中的文字，由你选择的 Claude Code 或 Codex 回答；它找到的日程和待办在你确认后加入日历。把它甩到侧边变成侧栏，甩到角落变成气泡，甩到底部变成灵动岛。',
  ),
};

const MANUALS: Record<string, Message[]> = {
  'zarp.pomodoro': [
    fixed(
      'Open the Pomodoro page from the sidebar (shortcut O), or select an event in the calendar and click Start pomodoro.',
      '从侧边栏打开番茄钟页面（快捷键 O），或在日历中选中日程后点击“开始番茄钟”。',
    ),
    fixed(
      'Pause and resume as you go; when it ends the actual length is saved to the focus records and the event card shows Focus recorded.',
      '随时暂停和继续；结束时实际时长会存入专注记录，日程卡片显示“已记录专注”。',
    ),
    fixed(
      "On desktop with the menu bar permission, the menu bar shows the time left; the island's Focus tab uses this timer too.",
      '在桌面端授予菜单栏权限后，菜单栏会显示剩余时间；灵动岛的专注标签也使用这个计时器。',
    ),
  ],
  'zarp.blocks': [
    fixed("The calendar's view switcher gets a Blocks view.", '日历的视图切换中会多出方块视图。'),
    fixed(
      'A day is 24 rows of 15-minute cells with events drawn as blocks; time that has passed fills the cells like water.',
      '一天是 24 行 15 分钟的方格，日程画成方块；已经过去的时间像水一样填满方格。',
    ),
    fixed(
      'The sleep hours set below are dimmed, so you can see how much of the day is really yours.',
      '下面设置的睡眠时段会变暗，让你看清一天中真正属于你的时间。',
    ),
  ],
  'zarp.outline': [
    fixed(
      'Lists the headings of note and task pages on the left; click one to jump to it.',
      '在左侧列出笔记和任务页面的标题，点击即可跳转。',
    ),
    fixed('Show or hide it at any time with Show outline / Hide outline.', '随时用“显示大纲 / 隐藏大纲”切换。'),
  ],
  timeline: [
    fixed('Adds a Timeline page to the sidebar.', '在侧边栏添加时间线页面。'),
    fixed('Go back month by month to see how your tasks and to-dos changed.', '逐月回看任务和待办是如何变化的。'),
  ],
  'zarp.file-graph': [
    fixed('Adds a Files page to the sidebar.', '在侧边栏添加文件页面。'),
    fixed(
      'Draws backlinks, task hierarchy and canvas nesting as a graph, for everything or just the current page.',
      '把反向链接、任务层级和画布嵌套画成关系图，可看全部或只看当前页面。',
    ),
  ],
  'zarp.usage': [
    fixed(
      'Records how long you use each app in the background, by hour, day and month; see it on the Usage page in the sidebar.',
      '在后台按小时、天和月记录每个应用的使用时长；在侧边栏的使用页面查看。',
    ),
    fixed(
      'View by app, window title or website; window titles need Accessibility and websites keep only the domain.',
      '可按应用、窗口标题或网站查看；窗口标题需要辅助功能权限，网站只保留域名。',
    ),
    fixed('The data stays on this Mac, and you can pause any time.', '数据只保存在这台电脑上，你可以随时暂停。'),
  ],
  'zarp.clipboard': [
    fixed(
      'Press ⌃⌘V to open the history at the bottom of the screen; pick an item to paste it back into the app you were in.',
      '按 ⌃⌘V 在屏幕底部打开历史，选一项即可粘贴回原来的应用。',
    ),
    fixed(
      'Remembers copied text, links, images and files on this device only; anything recognised as a secret stays in memory and is cleared after 5 minutes.',
      '只在本机记住复制的文字、链接、图片和文件；识别为机密的内容只留在内存中，5 分钟后清除。',
    ),
  ],
  'zarp.screen-cat': [
    fixed(
      "A pixel cat lives on your screen. Click it or press ⌥⇧Space to ask about what's on screen: a screenshot, an area, the current window or the selected text.",
      '一只像素猫住在你的屏幕上。点它或按 ⌥⇧Space 询问屏幕上的内容：截图、区域、当前窗口或选中的文字。',
    ),
    fixed(
      'Answers come from the Claude Code or Codex you chose; events and to-dos it finds can be added to your calendar after you confirm.',
      '回答来自你选择的 Claude Code 或 Codex；它找到的日程和待办在你确认后可加入日历。',
    ),
    fixed(
      'Fling it to a screen edge for a sidebar, a corner for a chat bubble, or the bottom for an island.',
      '把它甩到屏幕边缘变成侧栏，甩到角落变成对话气泡，甩到底部变成灵动岛。',
    ),
  ],
};

// A letter on a colour of its own: drawn by any font the desktop has.
const ICONS: Record<string, { letter: string; colour: string }> = {
  'zarp.pomodoro': { letter: 'P', colour: '#e5533d' },
  timeline: { letter: 'T', colour: '#5b7bd5' },
  'zarp.usage': { letter: 'U', colour: '#2f9e6b' },
  'zarp.outline': { letter: 'O', colour: '#8a64c8' },
  'zarp.blocks': { letter: 'B', colour: '#d08a21' },
  'zarp.file-graph': { letter: 'F', colour: '#2b8fb3' },
  'zarp.clipboard': { letter: 'C', colour: '#6f7a86' },
  'zarp.screen-cat': { letter: 'S', colour: '#c2577f' },
};

export function pluginDescription(pluginId: string, locale: Locale): string {
  const text = DESCRIPTIONS[pluginId];
  return text ? messageText(text, locale) : '';
}

export function pluginManual(pluginId: string, locale: Locale): string[] {
  return (MANUALS[pluginId] ?? []).map((line) => messageText(line, locale));
}

export function pluginIcon(pluginId: string): { letter: string; colour: string } {
  return ICONS[pluginId] ?? { letter: pluginId.slice(0, 1).toUpperCase(), colour: '#6f7a86' };
}
