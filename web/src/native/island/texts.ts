// The island's failure texts and replies in both languages.
import { fixed, type Message } from '../../shell/i18n';

export const islandTexts = {
  stale: fixed('The workspace changed. Please try again.', '工作区已更新，请重试'),
  timerChanged: fixed('The timer changed. Please try again.', '计时器已改变，请重试'),
  taskGone: fixed('The task no longer exists.', '任务已不存在'),
  pomodoroOff: fixed(
    'Turn Pomodoro back on in the plugin marketplace in the main window.',
    '请在主窗口插件市场重新启用番茄钟',
  ),
  duration: fixed('Duration must be 1–120 minutes.', '时长必须为 1–120 分钟'),
  focusRunning: fixed('A focus session is already running. End it first.', '已有专注，请先结束'),
  grantPomodoroCalendar: fixed('Grant Pomodoro permission to read the calendar.', '请为番茄钟授予读取日历权限'),
  stepChanged: fixed('The step has changed.', '步骤已改变'),
  timerState: fixed('The timer state has changed.', '计时器状态已改变'),
  longerDuration: fixed(
    'The new duration must be longer than the time already focused this round.',
    '新时长要比这一轮已专注的时间长',
  ),
  taskState: fixed('The task state has changed.', '任务状态已改变'),
  emptyContent: fixed("Content can't be empty.", '内容不能为空'),
  taskOrFocus: fixed('The task or focus state has changed.', '任务或专注状态已改变'),
  grantCalendar: fixed('Grant permission to read the calendar.', '请授予读取日历权限'),
  emptyTitle: fixed("The title can't be empty.", '标题不能为空'),
  enablePomodoro: fixed(
    'Enable Pomodoro and grant menu bar and calendar read permissions.',
    '请启用番茄钟并授予菜单栏和读取日历权限',
  ),
  focusState: fixed('The current focus state has changed.', '当前专注状态已改变'),
  chooseTask: fixed('Choose a task.', '请选择任务'),
  noGap: fixed('Not enough free time before 19:00 today.', '今天 19:00 前没有足够空档'),
  nothingToUndo: fixed("There's nothing to undo.", '没有可撤销的记录'),
  entryChanged: fixed("The entry has changed and can't be undone.", '记录已改变，不能撤销'),
  blockChanged: fixed("The time block has changed and can't be undone.", '日程已改变，不能撤销'),
  unsupported: fixed('Unsupported action.', '不支持的操作'),
} satisfies Record<string, Message>;
