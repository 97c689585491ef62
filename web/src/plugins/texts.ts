// The plugin host's texts in English and Chinese: the one table that turns a
// plugin failure code into what the user reads, the permission labels and the
// built-in plugins' names.
import { fixed, messageText, type Locale, type Message } from '../shell/i18n';
import type { PluginPermission } from './types';

const FAILURES: Record<string, Message> = {
  plugin_not_installed: fixed('Install the plugin first.', '请先安装插件。'),
  plugin_disabled: fixed('Enable the plugin first.', '请先启用插件。'),
  plugin_incompatible: fixed('This plugin is incompatible with the app.', '此插件与应用不兼容。'),
  plugin_permission_denied: fixed(
    'Required permission is missing. Check plugin permissions.',
    '缺少所需权限，请检查插件权限。',
  ),
  plugin_duration_invalid: fixed('Enter a whole number from 1 to 180 minutes.', '请输入 1 到 180 之间的整数分钟。'),
  plugin_timer_active: fixed('Finish or discard the current timer first.', '请先结束或放弃当前计时。'),
  plugin_timer_missing: fixed('No timer is active.', '没有进行中的计时。'),
  plugin_target_missing: fixed(
    'This timebox no longer exists or is outside the visible calendars.',
    '这个日程已不存在，或不在可见的日历中。',
  ),
  plugin_invalid_command: fixed('Invalid plugin operation.', '无效的插件操作。'),
  plugin_history_missing: fixed('This operation was undone or no longer exists.', '这条操作已撤销或不存在。'),
  plugin_history_not_reversible: fixed('This operation cannot be undone.', '这条操作无法撤销。'),
  plugin_history_conflict: fixed(
    'Data has changed since this operation. Undo was stopped to preserve your changes.',
    '这条操作之后数据已有变化，已停止撤销以保留你的修改。',
  ),
};
const GENERAL_FAILURE = fixed('Plugin operation failed. Try again.', '插件操作失败，请重试。');

/** The failure code an error carries (its message), or "" for anything else. */
export function pluginFailureCode(error: unknown): string {
  return error instanceof Error ? error.message : typeof error === 'string' ? error : '';
}

/** The text of a plugin failure: a known code's own text, else the general one. */
export function pluginFailureText(error: unknown, locale: Locale): string {
  const code = pluginFailureCode(error);
  return messageText(Object.prototype.hasOwnProperty.call(FAILURES, code) ? FAILURES[code] : GENERAL_FAILURE, locale);
}

const PERMISSION_LABELS: Record<PluginPermission, Message> = {
  storage: fixed('Save plugin settings and timer progress', '保存插件设置和计时进度'),
  'focus.record': fixed('Create focus records you can undo', '创建可撤销的专注记录'),
  'calendar.read': fixed(
    'Read titles and dates from visible calendars to link focus sessions',
    '读取可见日历的标题和日期，用于关联专注',
  ),
  'menu-bar': fixed('Show the timer in the desktop menu bar', '在桌面菜单栏显示计时'),
  'usage.track': fixed(
    'Record foreground apps and away time on this computer, stored only on this device',
    '记录这台电脑上的前台应用和离开时间，只保存在本机',
  ),
  'clipboard.read': fixed(
    "Read this computer's clipboard and keep its history, stored only on this device; secrets never touch the disk",
    '读取这台电脑的剪贴板并保留历史，只保存在本机；机密内容从不写入磁盘',
  ),
  'screen.read': fixed(
    "When you ask, read this computer's screen, current window and selected text and send them to the AI you chose; screen content is not kept. Questions you ask are remembered on this device only, to complete the next one. Found events and to-dos are added to your calendar only after you confirm",
    '在你提问时读取这台电脑的屏幕、当前窗口和选中的文字，并发送给你选择的 AI；屏幕内容不会保留。你问过的问题只记在本机，用于补全下一次提问。找到的日程和待办只有在你确认后才会加入日历',
  ),
};

export function permissionLabel(permission: PluginPermission, locale: Locale): string {
  return messageText(PERMISSION_LABELS[permission], locale);
}

const PLUGIN_NAMES: Record<string, Message> = {
  'zarp.pomodoro': fixed('Pomodoro', '番茄钟'),
  timeline: fixed('Timeline', '时间线'),
  'zarp.usage': fixed('Usage Tracking', '使用追踪'),
  'zarp.outline': fixed('Outline', '大纲'),
  'zarp.blocks': fixed('Time Blocks', '时间块'),
  'zarp.file-graph': fixed('File relations', '文件关系'),
  'zarp.clipboard': fixed('Clipboard History', '剪贴板历史'),
  'zarp.screen-cat': fixed('Screen Cat', '屏幕猫'),
};

export function pluginName(pluginId: string, locale: Locale): string {
  return Object.prototype.hasOwnProperty.call(PLUGIN_NAMES, pluginId)
    ? messageText(PLUGIN_NAMES[pluginId], locale)
    : pluginId;
}

const DESCRIPTIONS: Record<string, Message> = {
  'zarp.pomodoro': fixed(
    'Focus from a timebox, pause and resume, and record your actual focus time.',
    '从日程开始专注，可暂停和继续，并记录实际专注时长。',
  ),
  timeline: fixed('Review task and checkbox status changes by month.', '按月份回顾任务与待办的状态变化。'),
  'zarp.usage': fixed(
    'Automatically records how long each app is used on this computer, by hour, day, and month, so you can see where your time goes. Data stays on this device.',
    '自动记录这台电脑上每个应用按小时、天和月的使用时长，让你看清时间花在哪里。数据只保存在本机。',
  ),
  'zarp.outline': fixed(
    'List headings beside note and task pages and jump to them.',
    '在笔记和任务页面旁列出标题，并可跳转。',
  ),
  'zarp.blocks': fixed(
    'Adds a Blocks view to the calendar: 24 rows a day, one cell per 15 minutes, so you plan time like stacking bricks. Elapsed time fills the cells like water.',
    '为日历增加时间块视图：一天 24 行，每格 15 分钟，像搭积木一样规划时间。流逝的时间像水一样填满格子。',
  ),
  'zarp.file-graph': fixed(
    'Explore file links, task hierarchies and canvas embeds in global and local graphs.',
    '在全局和局部关系图中浏览文件链接、任务层级和画布嵌入。',
  ),
  'zarp.clipboard': fixed(
    'Remembers the text, links, images and files you copy. Press ⌃⌘V to open it at the bottom of the screen and pick one to paste back into the app you were in. Data stays on this device; detected secrets stay in memory and are cleared after 5 minutes.',
    '记住你复制的文字、链接、图片和文件。按 ⌃⌘V 在屏幕底部打开，选一项粘贴回刚才的应用。数据只保存在本机；识别出的机密只留在内存中，5 分钟后清除。',
  ),
  'zarp.screen-cat': fixed(
    "A pixel cat lives on your screen. Click it or press ⌥⇧Space to ask about what's on screen: a screenshot, a selected region, the current window or the text you selected, answered by the Claude Code or Codex you choose; events and to-dos it finds go into your calendar once you confirm. Fling it to a side edge for a sidebar, a corner for a speech bubble, or the bottom for an island.",
    '一只像素猫住在你的屏幕上。点它或按 ⌥⇧Space 询问屏幕上的内容：截图、选区、当前窗口或选中的文字，由你选择的 Claude Code 或 Codex 回答；它找到的日程和待办在你确认后加入日历。把它甩到侧边变成侧栏，甩到角落变成对话气泡，甩到底部变成灵动岛。',
  ),
};

/** The plugin's description in the market and settings. */
export function pluginDescription(pluginId: string, locale: Locale): string {
  return Object.prototype.hasOwnProperty.call(DESCRIPTIONS, pluginId)
    ? messageText(DESCRIPTIONS[pluginId], locale)
    : '';
}

const MANUALS: Record<string, Message[]> = {
  'zarp.pomodoro': [
    fixed(
      'Open the Pomodoro page from the sidebar (shortcut O), or select an event in the calendar and click Start pomodoro.',
      '从侧边栏打开番茄钟页面（快捷键 O），或在日历中选中一个日程后点击开始番茄钟。',
    ),
    fixed(
      'Pause and resume as you go; when it ends the actual length is saved to the focus records and the event card shows Focus recorded.',
      '随时暂停和继续；结束时实际时长会存入专注记录，日程卡片显示已记录专注。',
    ),
    fixed(
      "On desktop with the menu bar permission, the menu bar shows the time left; the island's Focus tab uses this timer too.",
      '在桌面端授予菜单栏权限后，菜单栏会显示剩余时间；灵动岛的专注页也使用这个计时。',
    ),
  ],
  'zarp.blocks': [
    fixed("The calendar's view switcher gets a Blocks view.", '日历的视图切换中会多出时间块视图。'),
    fixed(
      'A day is 24 rows of 15-minute cells with events drawn as blocks; time that has passed fills the cells like water.',
      '一天是 24 行 15 分钟的格子，日程画成方块；已过去的时间像水一样填满格子。',
    ),
    fixed(
      'The sleep hours set below are dimmed, so you can see how much of the day is really yours.',
      '下面设置的睡眠时间会变暗，让你看清一天里真正属于自己的时间。',
    ),
  ],
  'zarp.outline': [
    fixed(
      'Lists the headings of note and task pages on the left; click one to jump to it.',
      '在左侧列出笔记和任务页面的标题，点击即可跳转。',
    ),
    fixed('Show or hide it at any time with Show outline / Hide outline.', '随时用显示大纲 / 隐藏大纲切换。'),
  ],
  timeline: [
    fixed('Adds a Timeline page to the sidebar.', '在侧边栏增加时间线页面。'),
    fixed('Go back month by month to see how your tasks and to-dos changed.', '按月回看任务和待办的变化。'),
  ],
  'zarp.file-graph': [
    fixed('Adds a Files page to the sidebar.', '在侧边栏增加文件页面。'),
    fixed(
      'Draws backlinks, task hierarchy and canvas nesting as a graph, for everything or just the current page.',
      '把反向链接、任务层级和画布嵌套画成关系图，可看全部或只看当前页面。',
    ),
  ],
  'zarp.usage': [
    fixed(
      'Records how long you use each app in the background, by hour, day and month; see it on the Usage page in the sidebar.',
      '在后台按小时、天和月记录每个应用的使用时长；在侧边栏的使用追踪页面查看。',
    ),
    fixed(
      'View by app, window title or website; window titles need Accessibility and websites keep only the domain.',
      '可按应用、窗口标题或网站查看；窗口标题需要辅助功能权限，网站只保留域名。',
    ),
    fixed('The data stays on this computer, and you can pause any time.', '数据只保存在这台电脑上，你可以随时暂停。'),
  ],
  'zarp.clipboard': [
    fixed(
      'Press ⌃⌘V to open the history at the bottom of the screen; pick an item to paste it back into the app you were in.',
      '按 ⌃⌘V 在屏幕底部打开历史，选一项粘贴回刚才的应用。',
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

/** The "How it works" lines of the plugin's settings page, in order. */
export function pluginManual(pluginId: string, locale: Locale): string[] {
  return (MANUALS[pluginId] ?? []).map((line) => messageText(line, locale));
}
