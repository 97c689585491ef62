// Every text of the permission guide, the permission list and the guide
// panel's texts, in English and Chinese.
import { fixed, messageText, type Locale, type Message, type MessageVars } from '../shell/i18n';

const t = (en: (v: MessageVars) => string, zh: (v: MessageVars) => string): Message => ({ en, zh });

export const permissionMessages = {
  drag_title: t(
    (v) => `Drag ${v.app} to the list above to allow ${v.permission}`,
    (v) => `把 ${v.app} 拖到上方的列表，以允许「${v.permission}」`,
  ),
  or_click_hint: t(
    (v) => `Or click + below the list and choose ${v.app}. If it is already listed, turn on its switch.`,
    (v) => `也可以点列表下方的 + 选择 ${v.app}；已经在列表里的话，打开右侧的开关。`,
  ),
  notifications_title: fixed('Turn on Allow Notifications', '打开「允许通知」'),
  notifications_hint: t(
    (v) => `Then ${v.app} can remind you of events and meetings on time.`,
    (v) => `打开后，${v.app} 就能按时提醒日程和会议。`,
  ),
  turn_on_title: t(
    (v) => `Turn on ${v.app} above`,
    (v) => `打开上方 ${v.app} 的开关`,
  ),
  find_hint: t(
    (v) => `Find ${v.app} in the list and turn on its switch.`,
    (v) => `在列表里找到 ${v.app}，打开右侧的开关。`,
  ),
  granted_text: t(
    (v) => `Allowed, returning to ${v.app}`,
    (v) => `已允许，正在回到 ${v.app}`,
  ),
  close: fixed('Close', '关闭'),
  welcome_title: fixed('Welcome to Zarp Calendar', '欢迎使用 Zarp Calendar'),
  welcome_text: fixed(
    'Bring your calendars and to-dos together, then allow a few permissions for reminders, weather and the island. It takes about a minute.',
    '先把日历和待办连到一起，再开几个权限，提醒、天气和灵动岛就都能用了。大约一分钟。',
  ),
  start: fixed('Get Started', '开始设置'),
  later: fixed('Later', '以后再说'),
  back: fixed('Back', '返回'),
  overview_dot: fixed('Overview', '总览'),
  overview_title: fixed('A Few Permissions for Zarp', '给 Zarp 开几个权限'),
  overview_text: fixed(
    'Each one is used only by the features that need it. Allowed items tick themselves here; skip any for now and turn it on later in Settings → Permissions.',
    '每一项只在用到它的功能里用。允许后这里会自动打勾；也可以先跳过，之后在 设置 → 权限 里再开。',
  ),
  all_set: fixed('All Set', '都设置好了'),
  left_off: t(
    (v) => `${v.count} left off; you'll be asked when a feature needs them`,
    (v) => `还有 ${v.count} 项没开，用到时会再问你`,
  ),
  progress: t(
    (v) => `${v.done} of ${v.total} done`,
    (v) => `已完成 ${v.done} / ${v.total}`,
  ),
  eyebrow: t(
    (v) => `Step ${v.current} of ${v.total}`,
    (v) => `第 ${v.current} 步，共 ${v.total} 步`,
  ),
  used_for: fixed('Used for', '用在'),
  set_them_up: fixed('Set Them Up', '逐个设置'),
  continue: fixed('Continue', '继续设置'),
  skip: fixed('Skip', '跳过'),
  done: fixed('Done', '完成'),
  allow: fixed('Allow', '允许'),
  open_settings: fixed('Open Settings', '去设置里打开'),
  waiting: fixed('Waiting…', '等待中…'),
  confirm: fixed('I Turned It On', '我已经打开了'),
  waiting_line: fixed('Continues by itself once you turn it on in Settings', '在设置里打开后会自动继续'),
  state_granted: fixed('Allowed', '已允许'),
  state_unsupported: fixed('Not used in this version', '当前版本用不到'),
  state_denied: fixed('Denied', '已拒绝'),
  state_other: fixed('Not allowed', '未允许'),
  language: fixed('Language', '语言'),
  calendars: fixed('Calendars', '日历'),
  todos: fixed('To-Dos', '待办'),
  connected: fixed('Connected', '已连接'),
  read_only: fixed('Read-only', '只读'),
  on_this_mac: fixed('On this computer', '在这台电脑上'),
  two_way: fixed('Two-way sync', '双向同步'),
  connect: fixed('Connect', '连接'),
  connected_count: t(
    (v) => `${v.count} connected`,
    (v) => `已连接 ${v.count} 个`,
  ),
  none_yet: fixed('You can connect more any time in Settings.', '之后也可以随时在设置里连接。'),
  settings_title: fixed('Permissions', '权限'),
  settings_open_guide: fixed('Open the Permission Guide', '打开权限引导'),
} satisfies Record<string, Message>;

export type PermissionMessage = keyof typeof permissionMessages;

export function permissionText(key: PermissionMessage, locale: Locale, vars: MessageVars = {}): string {
  return messageText(permissionMessages[key], locale, vars);
}

/** The name and use of each permission, and of the two steps that are not permissions. */
export const permissionLabels: Record<string, { name: Message; use: Message }> = {
  notifications: {
    name: fixed('Notifications', '通知'),
    use: fixed('Event and meeting reminders', '日程和会议提醒'),
  },
  reminders: {
    name: fixed('Reminders', '提醒事项'),
    use: fixed('Sync tasks with Apple Reminders', '和 Apple 提醒事项同步任务'),
  },
  microphone: {
    name: fixed('Microphone', '麦克风'),
    use: fixed('Meeting recordings and voice input', '会议录音和语音输入'),
  },
  'system-audio': {
    name: fixed('System Audio Recording', '系统声音录制'),
    use: fixed('Record sound from other apps in meeting recordings', '会议录音时录下其他应用里的声音'),
  },
  location: {
    name: fixed('Location', '定位'),
    use: fixed('Fill in task locations from where you are', '用当前位置填写任务地点'),
  },
  accessibility: {
    name: fixed('Accessibility', '辅助功能'),
    use: fixed(
      'Record window titles in Usage Tracking, and open hidden menu bar icons from the island',
      '在使用追踪里记录窗口标题，灵动岛菜单栏页打开被挡住的图标',
    ),
  },
  'screen-recording': {
    name: fixed('Screen Recording', '屏幕录制'),
    use: fixed(
      "Show menu bar icons as they look in the island's menu bar tab, and capture the screen into the journal",
      '灵动岛菜单栏页显示图标原样，记录页截屏',
    ),
  },
};

export const stepNames: Record<string, Message> = {
  accounts: fixed('Calendar and To-Do Accounts', '日历和待办账户'),
  agents: fixed('AI sessions', 'AI 会话'),
};

/** Each step's page: title, description and short label. */
export const stepPages: Record<string, { title: Message; text: Message; short: Message }> = {
  notifications: {
    title: fixed('Reminders right before events start', '日程开始前按时提醒你'),
    text: fixed(
      'Meetings and events pop up in the top-right corner before they start; AI sessions notify you when they finish or fail.',
      '会议和日程到点前，屏幕右上角弹出提醒；AI 会话做完或出错时也会通知你。',
    ),
    short: fixed('Event and meeting reminders · AI session notices', '日程和会议提醒 · AI 会话通知'),
  },
  accounts: {
    title: fixed('Bring Your Calendars and To-Dos', '连接日历和待办'),
    text: fixed(
      'See every calendar and task list in one place; the AI assistant considers them all when planning. Connect as many as you like.',
      '所有日历和待办清单放在一处看，AI 助手安排日程时会一起考虑。想连几个都可以。',
    ),
    short: fixed('Calendar sync · Task sync', '日历同步 · 任务同步'),
  },
  location: {
    title: fixed("Weather for the city you're in", '按你所在的城市显示天气'),
    text: fixed(
      "The calendar shows local weather, and a task's place can use your current location. Location is read only when needed.",
      '日历顶上显示当地天气；给任务填地点时，也能一键用当前位置。只在需要时读一次位置。',
    ),
    short: fixed('Calendar weather · Task places', '日历天气 · 任务地点'),
  },
  agents: {
    title: fixed('Watch AI sessions on the island', '在灵动岛上看 AI 会话'),
    text: fixed(
      'Claude Code, Codex and other sessions show their progress at the top of the screen, and you approve their actions right on the island. Zarp adds its hooks to their settings; disconnect any time.',
      'Claude Code、Codex 等会话的进度显示在屏幕顶部，要你确认的操作直接在岛上点。会在它们的配置里加上 Zarp 的 hook，随时可以断开。',
    ),
    short: fixed('Session status · Approve on the island · Usage', '会话状态 · 在岛上批准 · 用量'),
  },
  accessibility: {
    title: fixed('Open tray icons from the island', '在灵动岛上打开托盘图标'),
    text: fixed(
      "The island's menu bar tab opens the tray's icons; Usage Tracking also uses it to record window titles.",
      '灵动岛的菜单栏页能点开托盘里的图标；使用追踪也靠它记下窗口标题。',
    ),
    short: fixed('Island menu bar tab · Usage Tracking', '灵动岛菜单栏页 · 使用追踪'),
  },
  'screen-recording': {
    title: fixed('Real menu bar icons, and screenshots in the journal', '菜单栏图标原样显示，截屏放进记录'),
    text: fixed(
      "The island's menu bar tab shows icons as they look, and the journal can capture the screen into a note. Zarp never records or uploads your screen. You may need to reopen Zarp after allowing it.",
      '灵动岛的菜单栏页按图标本来的样子显示；记录页可以截一张屏放进笔记。Zarp 不会录制或上传你的屏幕。允许后可能要重新打开 Zarp 才生效。',
    ),
    short: fixed('Island menu bar tab · Journal screenshots', '灵动岛菜单栏页 · 截屏记录'),
  },
  microphone: {
    title: fixed('Meeting recordings and voice input', '会议录音和语音输入'),
    text: fixed(
      'Record a meeting for a task, or dictate an idea. Used only when you start recording.',
      '给任务录一段会议，或者用语音记下想法。只在你点开始录音时才用。',
    ),
    short: fixed('Meeting recordings · Voice input', '会议录音 · 语音输入'),
  },
  'system-audio': {
    title: fixed('Record the other side of the meeting', '把会议里对方的声音也录进去'),
    text: fixed(
      "While recording a meeting, also capture the sound from Zoom, Teams and other apps. The desktop doesn't tell Zarp whether it's allowed; after turning it on, choose “I turned it on”.",
      '录会议时，连同 Zoom、腾讯会议等应用里的声音一起录下来。桌面系统不告诉 Zarp 是否已允许，打开后点「我已经打开了」。',
    ),
    short: fixed('Meeting recordings', '会议录音'),
  },
};

export const accountNames: Record<string, Message> = {
  'calendar:google': fixed('Google Calendar', 'Google 日历'),
  'calendar:apple': fixed('iCloud Calendar', 'iCloud 日历'),
  'calendar:outlook': fixed('Outlook Calendar', 'Outlook 日历'),
  'calendar:caldav': fixed('CalDAV', 'CalDAV'),
  'calendar:dida': fixed('Dida365 Calendar', '滴答清单日历'),
  'todo:reminders': fixed('Apple Reminders', 'Apple 提醒事项'),
  'todo:microsoft-todo': fixed('Microsoft To Do', 'Microsoft To Do'),
  'todo:google-tasks': fixed('Google Tasks', 'Google Tasks'),
  'todo:todoist': fixed('Todoist', 'Todoist'),
  'todo:dida': fixed('Dida365', 'Dida365'),
};
