// The tray's texts in both languages.
import { fixed, type Message } from '../../shell/i18n';

export const trayTexts = {
  inProgress: fixed('In progress', '进行中'),
  upNext: fixed('Up next', '即将开始'),
  minutesLeft: { en: (v) => `${v.count} min left`, zh: (v) => `还剩 ${v.count} 分钟` },
  startFocus: fixed('Start Focus', '开始专注'),
  askDefer: fixed('Ask AI About Deferring', '问 AI 要不要顺延'),
  nothingToday: fixed('Nothing else scheduled today', '今天没有更多安排'),
  nothingComing: fixed('Nothing coming up', '没有后续安排'),
  capture: fixed('Capture an idea', '捕获想法'),
  open: fixed('Open Zarp Calendar', '打开 Zarp Calendar'),
  settings: fixed('Menu bar settings...', '菜单栏设置...'),
  paused: fixed('Paused', '已暂停'),
  defaultTimer: fixed('Pomodoro', '番茄钟'),
  pause: fixed('Pause', '暂停'),
  resume: fixed('Resume', '继续'),
  finish: fixed('Finish', '结束'),
  deferMessage: {
    en: (v) => `“${v.title}” is still in progress. Push it back?`,
    zh: (v) => `「${v.title}」还在进行，要不要顺延？`,
  },
  taskNotFound: fixed("Couldn't find this session's task on the board", '在任务看板里找不到这个会话的任务'),
  settingsFailed: fixed("Couldn't update the menu bar settings", "Couldn't update the menu bar settings"),
} satisfies Record<string, Message>;
