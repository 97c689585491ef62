// The calendar views' texts in English and Chinese.
import { currentLocale, fixed, messageText, type Locale, type Message, type MessageVars } from '../shell/i18n';

const t = (en: (v: MessageVars) => string, zh: (v: MessageVars) => string): Message => ({ en, zh });

const messages = {
  view_day: fixed('Day', '日'),
  view_week: fixed('Week', '周'),
  view_month: fixed('Month', '月'),
  previous: fixed('Previous', '上一页'),
  today: fixed('Today', '今天'),
  next: fixed('Next', '下一页'),
  new_event: fixed('New Event', '新建日程'),
  new_block_title: fixed('New event', '新日程'),
  week_number: t(
    (v) => `Week ${v.week}`,
    (v) => `第 ${v.week} 周`,
  ),
  all_day: fixed('All day', '全天'),
  untitled: fixed('Untitled', '无标题'),
  more: t(
    (v) => `${v.count} more`,
    (v) => `还有 ${v.count} 项`,
  ),
  open_day: t(
    (v) => `Open Day View for ${v.date}`,
    (v) => `打开 ${v.date} 的日视图`,
  ),
  syncing: fixed('Syncing', '正在同步'),
  synced: fixed('Synced', '同步成功'),
  partial: t(
    (v) => `Calendars ${v.calendars} were not updated; existing events were retained: ${v.detail}`,
    (v) => `日历${v.calendars}暂未更新，保留已有日程：${v.detail}`,
  ),
  read_changed: fixed(
    'The calendar is updating or has changed. Refresh it and try again.',
    '日历正在更新或已发生变化，请刷新后重试。',
  ),
  unsupported: fixed(
    'External calendar reading and editing require the desktop app.',
    '浏览器暂不支持读取或修改外部日历，请使用桌面应用。',
  ),
  connection_failed: fixed('Connection failed', '连接失败'),
  event_not_saved: fixed('Event not saved. Please try again.', '日程未保存，请重试'),
  delete_incomplete: fixed('Event deletion did not complete. Refresh and try again.', '日程删除未完成，请刷新后重试'),
  deleted: t(
    (v) => `Deleted “${v.title}”`,
    (v) => `已删除「${v.title}」`,
  ),
  undo: fixed('Undo', '撤销'),
  account_changed: fixed(
    'The calendar account changed. Reconnect the original account before writing or undoing.',
    '日历账户已变化，请连接原账户后再写入或撤销。',
  ),
  readonly: fixed(
    "This event can't be written back to the external calendar right now",
    '这个日程目前无法写回外部日历',
  ),
  series_missing: fixed(
    'Recurring series information is missing. Refresh the calendar and try again.',
    '周期活动缺少系列信息，请刷新日历后重试',
  ),
  wall_nonexistent: t(
    (v) =>
      `The selected time ${v.date} ${v.time} does not exist in ${v.timeZone} because of a time-zone change. Choose another time.`,
    (v) => `所选时间 ${v.date} ${v.time} 在 ${v.timeZone} 不存在（时区切换），请选择其他时间`,
  ),
  wall_ambiguous: t(
    (v) =>
      `The selected time ${v.date} ${v.time} occurs twice in ${v.timeZone}, with no original offset to retain. Choose an unambiguous time.`,
    (v) => `所选时间 ${v.date} ${v.time} 在 ${v.timeZone} 出现两次，且没有可沿用的原始时区偏移。请选择不重复的时间`,
  ),
  time_invalid: t(
    (v) => `“${v.title}” has an invalid start/end date or time; it must end after it starts`,
    (v) => `「${v.title}」的起止日期或时间无效，结束时间必须晚于开始时间`,
  ),
  // recurring-scope dialog
  scope_edit_title: t(
    (v) => `Edit Recurring Event “${v.title}”`,
    (v) => `编辑重复活动“${v.title}”`,
  ),
  scope_delete_title: t(
    (v) => `Delete Recurring Event “${v.title}”`,
    (v) => `删除重复活动“${v.title}”`,
  ),
  scope_group: fixed('Choose which events to change', '选择影响范围'),
  scope_this: fixed('This event', '此活动'),
  scope_following: fixed('This and following events', '此活动及后续活动'),
  scope_all: fixed('All events', '所有活动'),
  scope_following_note: fixed(
    'Following events will become a new series. Later exceptions may reset. Google Meet will use a new meeting link.',
    '后续活动会拆分为新的重复系列；之后单独修改过的活动可能重置。Google Meet 将创建新会议链接。',
  ),
  discard_changes: fixed('Discard Changes', '放弃更新'),
  continue_editing: fixed('Continue Editing', '继续编辑'),
  apply_changes: fixed('Apply Changes', '应用更新'),
  saving: fixed('Saving…', '正在保存…'),
  cancel: fixed('Cancel', '取消'),
  delete_this: fixed('Delete Event', '删除此活动'),
  delete_following: fixed('Delete This and Following', '删除此活动及后续'),
  delete_all: fixed('Delete All Events', '删除所有活动'),
  deleting: fixed('Deleting…', '正在删除…'),
  field_title: fixed('Title', '标题'),
  field_date: fixed('Date', '日期'),
  field_time: fixed('Time', '时间'),
  field_details: fixed('Details', '详情'),
  // editors
  edit_event: fixed('Edit Event', '编辑日程'),
  save: fixed('Save', '保存'),
  delete: fixed('Delete', '删除'),
  close: fixed('Close', '关闭'),
  start: fixed('Start', '开始'),
  end: fixed('End', '结束'),
  location: fixed('Location', '地点'),
  title_time_invalid: fixed(
    'Enter a title and make the end time later than the start time.',
    '请填写标题，并让结束时间晚于开始时间。',
  ),
  view_only: t(
    (v) => `From ${v.provider}; view-only in Zarp Calendar.`,
    (v) => `来自${v.provider}，在 Zarp Calendar 里只能查看。`,
  ),
  google_read_only: fixed(
    'Current authorization is read-only. Disconnect and reconnect Google in Connections.',
    '当前授权只能读取。请在连接里断开并重新连接 Google。',
  ),
  // connections
  accounts_button: fixed('Calendar Accounts', '日历账户'),
  add_account: fixed('Add Calendar Account', '添加日历账户'),
  add_account_intro: fixed(
    'See work and personal calendars together; the AI assistant considers them all when scheduling',
    '工作和个人日历放在一起看，AI 助手处理日程时会一起考虑',
  ),
  read_only_hint: fixed('One-way sync · Read-only', '单向同步 · 只读'),
  label_google: fixed('Google Calendar', 'Google 日历'),
  label_apple: fixed('iCloud Calendar', 'iCloud 日历'),
  label_outlook: fixed('Outlook Calendar', 'Outlook 日历'),
  label_caldav: fixed('Other calendars (CalDAV)', '其他日历（CalDAV）'),
  label_dida: fixed('Dida365 Calendar', '滴答清单日历'),
  connect_google: fixed('Connect Google', '连接 Google'),
  connect_apple: fixed('Connect iCloud', '连接 iCloud'),
  connect_outlook: fixed('Connect Outlook Calendar', '连接 Outlook 日历'),
  connect_caldav: fixed('Connect a CalDAV Calendar', '连接 CalDAV 日历'),
  connect_dida: fixed('Dida365 Calendar', '滴答清单日历'),
  describe_google: fixed(
    'Authorize with your Google account. The authorization stays on this computer. Writable calendars sync both ways.',
    '用 Google 账号授权。授权保存在这台 Mac 上，重启后不用再登录。可编辑的日历会双向同步。',
  ),
  describe_apple: fixed(
    'Read your iCloud calendars with an app-specific password.',
    '用应用专用密码把 iCloud 日历读进来。',
  ),
  describe_outlook: fixed(
    'Connect an Outlook.com or Microsoft 365 calendar; changes sync both ways.',
    '连接 Outlook.com 或 Microsoft 365 日历，日程修改将双向同步。',
  ),
  describe_caldav: fixed(
    'Enter the connection details your calendar service gives. This connection only reads events and never changes the external calendar.',
    '填写日历服务提供的连接信息。此连接只读取日程，不会修改外部日历。',
  ),
  describe_dida: fixed('Subscribe to the task calendar of Dida365', '订阅滴答清单的任务日历'),
  status_connected: fixed('Connected', '已连接'),
  status_attention: fixed('Needs attention', '需要处理'),
  continue_in_browser: fixed('Continue in Browser', '在浏览器中继续'),
  opening_sign_in: fixed('Opening Sign-In Page…', '正在打开登录页…'),
  apple_id: fixed('Apple ID', 'Apple ID'),
  apple_id_placeholder: fixed('Apple ID email', 'Apple ID 邮箱'),
  app_password: fixed('App-specific password', '应用专用密码'),
  signing_in: fixed('Signing In…', '正在登录…'),
  server_url: fixed('Server URL', '服务器地址'),
  username: fixed('Username', '用户名'),
  password: fixed('Password or app-specific password', '密码或应用专用密码'),
  subscription_url: fixed('Private subscription URL', '私密订阅链接'),
  connect: fixed('Connect', '连接'),
  connecting: fixed('Connecting…', '正在连接…'),
  read_only: fixed('Read-only', '只读'),
  calendars_to_show: fixed('Calendars to Show', '显示的日历'),
  selected_of: t(
    (v) => `${v.selected} of ${v.total}`,
    (v) => `${v.selected}/${v.total}`,
  ),
  no_calendars: fixed('No readable calendars', '没有可读的日历'),
  refresh_events: fixed('Refresh Events', '刷新日程'),
  disconnect: fixed('Disconnect', '断开连接'),
  disconnecting: fixed('Disconnecting…', '正在断开…'),
  disconnect_confirm: t(
    (v) => `Disconnect ${v.provider}?`,
    (v) => `断开 ${v.provider}？`,
  ),
  disconnect_body: t(
    (v) =>
      `This account's events will no longer show in Zarp. Data in your ${v.provider} account is not deleted, and you can reconnect at any time.`,
    (v) => `该账户的日程将不再显示在 Zarp 中。${v.provider} 账户中的数据不会被删除，你可以随时重新连接。`,
  ),
  google_write_warning: fixed(
    'The current authorization can only read. Disconnect and reconnect to write changes back to Google Calendar.',
    '当前授权只能读取。断开后重新连接，才能把修改写回 Google 日历。',
  ),
  outlook_write_warning: fixed(
    'This account only has read permission. Reconnect and grant calendar write permission.',
    '此账户仅有读取权限，请重新连接并授予日历写入权限。',
  ),
  back: fixed('Back', '返回'),
  connect_refused_browser: fixed(
    'Sign in to your Zarp Calendar account to connect. You can look around for now.',
    '登录 Zarp Calendar 账号后即可连接。现在可以先看看界面。',
  ),
  // comparison time zones
  zone_button: fixed('Add or Remove Comparison Time Zones', '添加或移除对比时区'),
  zone_heading: fixed('Compare Time Zones', '对比时区'),
  zone_search_label: fixed('Search time zones', '搜索时区'),
  zone_search_placeholder: fixed('Search city, time zone, or GMT…', '搜索城市、时区或 GMT…'),
  zone_empty: fixed('No matching time zones', '没有匹配的时区'),
  zone_empty_hint: fixed('Try a city name or GMT offset.', '试试城市名称或 GMT 偏移量。'),
  zone_group_added: fixed('Added · click to remove', '已添加 · 点击移除'),
  zone_group_popular: fixed('Popular', '常用'),
  zone_group_all: fixed('All time zones', '所有时区'),
  zone_footer: t(
    (v) => `Local: ${v.city} · times based on ${v.date}`,
    (v) => `本地：${v.city} · 时间列以 ${v.date} 为基准`,
  ),
  zone_day_mark: t(
    (v) => `${v.days}d`,
    (v) => `${v.days}日`,
  ),
  zone_offset_changes: t(
    (v) => `offset changes this week, times based on ${v.date}`,
    (v) => `本周时差变化，时间列以 ${v.date} 为基准`,
  ),
  zone_close: t(
    (v) => `Close ${v.offset}`,
    (v) => `关闭${v.offset}`,
  ),
  // context menu
  menu_get_info: fixed('Get Info', '显示简介'),
  menu_calendar: fixed('Calendar', '日历'),
  menu_local: fixed('Local', '本地'),
  menu_cut: fixed('Cut', '剪切'),
  menu_copy: fixed('Copy', '拷贝'),
  menu_paste: fixed('Paste', '粘贴'),
  menu_duplicate: fixed('Duplicate', '复制'),
  menu_add_to_chat: fixed('Add to AI Chat', '添加到 AI 聊天'),
  // day headers
  notes_view: t(
    (v) => `View Notes for ${v.date}`,
    (v) => `查看 ${v.date} 的笔记`,
  ),
  notes_write: t(
    (v) => `Write Notes for ${v.date}`,
    (v) => `编写 ${v.date} 的笔记`,
  ),
  focus_mark: t(
    (v) => `Completed ${v.count} pomodoros · ${v.minutes} minutes`,
    (v) => `已专注 ${v.count} 个番茄 · ${v.minutes} 分钟`,
  ),
  weather_clear: fixed('Clear', '晴'),
  'weather_partly-cloudy': fixed('Partly cloudy', '多云'),
  weather_cloudy: fixed('Cloudy', '阴'),
  weather_fog: fixed('Fog', '雾'),
  weather_drizzle: fixed('Drizzle', '毛毛雨'),
  weather_rain: fixed('Rain', '雨'),
  weather_snow: fixed('Snow', '雪'),
  weather_thunderstorm: fixed('Thunderstorm', '雷阵雨'),
  weather_chance: t(
    (v) => `${v.chance}% chance of precipitation`,
    (v) => `降水概率 ${v.chance}%`,
  ),
  ai_marker: t(
    (v) => `${v.count} AI scheduled runs this day`,
    (v) => `这一天有 ${v.count} 次 AI 定时任务`,
  ),
  ai_popover_title: fixed('AI scheduled tasks', 'AI 定时任务'),
  ai_popover_note: fixed(
    "Claude Desktop scheduled tasks and ChatGPT (Codex) automations, in this Mac's time zone. Grok's scheduled tasks live only on its website and can't be shown here.",
    'Claude 桌面版的计划任务和 ChatGPT（Codex）的自动化，按本机时区。Grok 的定时任务只在它的网页上，这里看不到。',
  ),
  // blocks layout of the day
  view_blocks: fixed('Blocks', '方块'),
  sleep_none: fixed('No sleep hours', '不设睡眠'),
  sleep_awake: t(
    (v) => `${v.hours}h awake`,
    (v) => `清醒 ${v.hours} 小时`,
  ),
  sleep_title: fixed('Sleep hours', '睡眠时段'),
  sleep_bedtime: fixed('Bedtime', '开始睡觉'),
  sleep_wake: fixed('Wake up', '起床'),
  sleep_note: fixed(
    'Sleep hours are dimmed so you can see how much of the day you can actually use. Pick the same time for both to turn them off.',
    '睡眠时段的格子画淡，一眼看出一天真正能用的时间。开始和起床选同一个时间表示不设睡眠时段。',
  ),
} as const;

export type CalendarTextKey = keyof typeof messages;

export function calendarText(key: CalendarTextKey, vars: MessageVars = {}, locale: Locale = currentLocale()): string {
  return messageText(messages[key], locale, vars);
}

const WEEKDAYS: Record<Locale, string[]> = {
  zh: ['周日', '周一', '周二', '周三', '周四', '周五', '周六'],
  en: ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'],
};

export const weekdayName = (day: number, locale: Locale = currentLocale()) => WEEKDAYS[locale][day];
