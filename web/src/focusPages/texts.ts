// Texts of the pomodoro, timeline and nano-cycle pages, in English and Chinese.
import { fixed, messageText, type Locale, type Message, type MessageVars } from '../shell/i18n';

const vars = (en: (v: MessageVars) => string, zh: (v: MessageVars) => string): Message => ({ en, zh });

export const focusPageMessages = {
  pomodoro: fixed('Pomodoro', '番茄钟'),
  pause: fixed('Pause', '暂停'),
  paused: fixed('Paused', '已暂停'),
  resume: fixed('Resume', '继续'),
  plugin_focus_subtitle: fixed('Turn timeboxes into focused sessions', '把日程变成专注计时'),
  plugin_settings: fixed('Timer Settings', '计时设置'),
  plugin_focus: fixed('Focus', '专注'),
  plugin_short_break: fixed('Short break', '短休息'),
  plugin_long_break: fixed('Long break', '长休息'),
  plugin_standalone: fixed('Standalone focus', '独立专注'),
  plugin_choose_timebox: fixed('Choose a Timebox', '选择日程'),
  plugin_timer_label: fixed('Time remaining', '剩余时间'),
  plugin_today_completed: vars(
    (v) => `${v.count} completed today`,
    (v) => `今天已完成 ${v.count} 个`,
  ),
  plugin_reset: fixed('Reset', '重置'),
  plugin_start: fixed('Start', '开始'),
  plugin_skip: fixed('Skip', '跳过'),
  plugin_running: fixed('Running', '计时中'),
  plugin_ready: fixed('Ready to start', '准备开始'),
  plugin_finish: fixed('Finish & Record', '结束并记录'),
  plugin_end_break: fixed('End Break', '结束休息'),
  plugin_cancel_timer: fixed('Discard Session', '放弃本次'),
  plugin_today_timeboxes: fixed("Today's Timeboxes", '今天的日程'),
  plugin_timebox_selection_hint: fixed(
    'End the current timer before switching timeboxes.',
    '先结束当前计时，再切换日程。',
  ),
  plugin_no_today_timeboxes: fixed('No timeboxes today', '今天还没有日程'),
  plugin_target_hint: fixed(
    'Enable calendar access in plugin permissions to link a timebox.',
    '在插件权限中开启日历读取，即可关联日程。',
  ),
  plugin_permissions: fixed('Permissions', '权限'),
  plugin_today: fixed('Focus today', '今天专注'),
  plugin_seconds: fixed('seconds', '秒'),
  plugin_minutes: fixed('minutes', '分钟'),
  plugin_records: fixed('Focus Records', '专注记录'),
  plugin_no_records: fixed('No focus records yet', '还没有专注记录'),
  plugin_no_records_hint: fixed(
    'Complete or finish a focus session to save its actual duration.',
    '完成或结束专注后，会自动保存实际时长。',
  ),
  plugin_completed: fixed('Completed', '完成'),
  plugin_ended: fixed('Ended early', '提前结束'),
  plugin_history: fixed('Operation History', '操作历史'),
  plugin_undo: fixed('Undo', '撤销'),
  plugin_undo_hint: fixed(
    'Undoing a record does not restart the timer. Timer controls are kept for reference.',
    '撤销记录不会重新启动计时；计时按钮的操作仅供查看。',
  ),
  plugin_no_history: fixed('No operations yet', '还没有操作记录'),
  plugin_automatic: fixed('Automatic completion', '自动完成'),
  plugin_user: fixed('User action', '手动操作'),
  plugin_undone: fixed('Undone', '已撤销'),
  plugin_changes: fixed('View Changes', '查看变更'),
  plugin_before: fixed('Before', '修改前'),
  plugin_after: fixed('After', '修改后'),
  plugin_no_record: fixed('No record', '无记录'),
  plugin_finished: fixed('Session finished', '本次计时已结束'),
  plugin_focus_title: fixed('What will you focus on?', '这次专注什么？'),
  plugin_target: fixed('Link a timebox', '关联日程'),
  plugin_save: fixed('Save', '保存'),
  plugin_cancel: fixed('Cancel', '取消'),
  plugin_reset_title: fixed('Reset This Timer?', '重置这次计时？'),
  plugin_reset_desc: fixed(
    'Progress will be cleared and paused without saving a focus record.',
    '当前进度将清零并暂停，不生成专注记录。',
  ),
  plugin_duration_hint: fixed(
    'Each session is 1–180 minutes. Changes apply to the next session.',
    '每段 1–180 分钟，修改应用于下一次计时。',
  ),
  plugin_discard_title: fixed('Discard This Session?', '放弃这次计时？'),
  plugin_discard_desc: fixed('This session will not create a focus record.', '这次计时不会生成专注记录。'),
  plugin_market: fixed('Plugin Market', '插件市场'),
  plugin_disabled: fixed('Enable the plugin first.', '插件已停用，请先启用。'),
  plugin_not_installed: fixed('Install the plugin first.', '请先安装插件。'),
  plugin_error: fixed('Plugin operation failed. Try again.', '插件操作失败，请重试。'),
  plugin_timer_active: fixed('A timer is already running.', '已有计时在进行。'),
  plugin_timer_missing: fixed('There is no timer.', '没有正在进行的计时。'),
  plugin_duration_invalid: fixed('Each length must be 1–180 whole minutes.', '每段时长须为 1–180 的整数分钟。'),
  plugin_target_missing: fixed('The timebox no longer exists.', '这个日程已不存在。'),
  plugin_permission_denied: fixed('The plugin lacks a permission it needs.', '插件缺少所需权限。'),
  plugin_invalid_command: fixed('The plugin does not know this operation.', '插件不支持这个操作。'),
  plugin_history_missing: fixed('This operation is no longer in the history.', '这条操作已不在历史中。'),
  plugin_history_not_reversible: fixed('This operation cannot be undone.', '这条操作无法撤销。'),
  plugin_history_conflict: fixed(
    'The data has changed since this operation, so it cannot be undone.',
    '这条操作之后数据已有变化，无法撤销。',
  ),
  plugin_timeline: fixed('Timeline', '时间线'),
  plugin_timeline_desc: fixed('Review task and checkbox status changes by month.', '按月份回顾任务与待办的状态变化。'),
  timeline_count: vars(
    (v) => `${v.count} status changes`,
    (v) => `${v.count} 条状态记录`,
  ),
  timeline_disabled: fixed(
    'Timeline is disabled. Recording is paused; existing entries are kept.',
    '时间线已停用，暂停记录；已有记录保留。',
  ),
  timeline_all: fixed('All', '全部'),
  timeline_done: fixed('Completed', '已完成'),
  timeline_task: fixed('Tasks', '任务'),
  timeline_todo: fixed('Checkboxes', '待办'),
  timeline_filter: fixed('Filter project or tag', '筛选项目或标签'),
  timeline_search: fixed('Search entries, projects or tags…', '搜索记录、项目或标签…'),
  timeline_empty: fixed(
    'No status changes yet. Start or complete a task to see it here.',
    '还没有状态变化。开始或完成一项任务后，记录会出现在这里。',
  ),
  timeline_more: fixed('More Entries', '更多记录'),
  timeline_completed: fixed('Done', '完成'),
  timeline_reopened: fixed('Reopened', '重新打开'),
  timeline_started: fixed('Started', '开始'),
  timeline_scheduled: fixed('Scheduled', '已排期'),
  timeline_idea: fixed('Back to Idea', '退回想法'),
  timeline_promoted: fixed('Turned into task', '转为任务'),
  timeline_pending: fixed('To-do', '待办'),
  timeline_missing: fixed('Source deleted', '来源已删除'),
  notes_template_nano: fixed('Nano cycle', '微循环'),
  plugin_nano_desc: fixed(
    'Plan, focus and reflect through small work cycles.',
    '计划、专注、复盘，把任务拆成一个个微循环。',
  ),
};

export type FocusPageMessageKey = keyof typeof focusPageMessages;
export const pageText = (key: FocusPageMessageKey, locale: Locale, v: MessageVars = {}) =>
  messageText(focusPageMessages[key], locale, v);

/** A plugin failure's text, from the plugin host's one table. */
export { pluginFailureText as pluginFailure } from '../plugins/texts';

/** The focus timer's commands as its history names them; any other shows its own name. */
const COMMAND_LABELS: Record<string, Message> = {
  start: fixed('Start timer', '开始计时'),
  pause: fixed('Pause timer', '暂停计时'),
  resume: fixed('Resume timer', '恢复计时'),
  finish: fixed('Finish timer', '结束计时'),
  complete: fixed('Timer completed', '计时完成'),
  cancel: fixed('Discard timer', '放弃计时'),
  settings: fixed('Change timer settings', '修改计时设置'),
  reset: fixed('Reset', '重置'),
  skip: fixed('Skip', '跳过'),
};

export function commandLabel(command: string, locale: Locale): string {
  const label = Object.prototype.hasOwnProperty.call(COMMAND_LABELS, command) ? COMMAND_LABELS[command] : undefined;
  return label ? messageText(label, locale) : command;
}
