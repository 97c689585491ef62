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
