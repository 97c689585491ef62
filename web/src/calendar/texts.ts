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
  target_changed: fixed(
    'The calendar account changed while the event was moving. Refresh the calendar and try again.',
    '移动日程期间日历账户已变化，请刷新日历后重试。',
  ),
  workspace_changed: fixed(
    'The workspace changed while the event was moving, so the move stopped. Check the event in its calendars.',
    '移动日程期间工作区已切换，移动已停止；请在日历中检查这个日程。',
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
  notify_participants: fixed('Notify participants', '通知参与者'),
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
  field_repeat: fixed('Repeat', '重复'),
  field_link: fixed('Meeting link', '会议链接'),
  field_participants: fixed('Participants', '参与者'),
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
  // editor sections: saving, repeat, reminder, meeting link, guests, linked task
  autosaved: fixed('Saved', '已自动保存'),
  add_alert_or_repeat: fixed('Add alert or repeat', '添加提醒或重复'),
  detected: t(
    (v) => `Detected: ${v.items}`,
    (v) => `已识别：${v.items}`,
  ),
  minutes_short: t(
    (v) => `${v.minutes} min`,
    (v) => `${v.minutes} 分钟`,
  ),
  suggestion_task: fixed('Task', '任务'),
  suggestion_idea: fixed('Idea', '想法'),
  tab_to_link: t(
    (v) => `Tab to link “${v.title}”`,
    (v) => `Tab 关联到「${v.title}」`,
  ),
  retry: fixed('Retry', '重试'),
  deferred_note: fixed('You’ll choose this event or all events when you close', '关闭后选择修改仅此日程还是全部'),
  // the editors' refusals of a save or of an undo while a draft is open
  editing_in_progress: fixed(
    'Calendar content is being edited. Finish or cancel editing before confirming or undoing.',
    '日程内容正在编辑，请完成或取消编辑后再确认或撤销。',
  ),
  edited_item_deleted: fixed(
    'This calendar event was deleted. Your draft has not been saved.',
    '这个日程已被删除，当前草稿尚未保存。',
  ),
  edit_conflict: fixed(
    'The same calendar field changed elsewhere. Your draft has not been saved. Load the latest conflicting fields to continue editing.',
    '日程的同一字段已在其他地方修改，当前草稿尚未保存。请载入冲突字段的最新内容后继续编辑。',
  ),
  load_latest_conflicts: fixed('Load Latest Conflicting Fields', '载入冲突字段的最新内容'),
  new_event_title: fixed('New Event', '新建日程'),
  task_note: fixed(
    'Without a task, this is a plain event. With a task, its done state stays in sync with the task.',
    '不选任务就是普通日程；选中任务后，完成状态会跟任务一起变化。',
  ),
  // editor sections: colour, end date, full page
  color_label: fixed('Color', '颜色'),
  color_category: fixed('Color category', '颜色分类'),
  color_calendar: fixed('Calendar color', '日历颜色'),
  color_custom: fixed('Custom color', '自定义颜色'),
  category_focus: fixed('Focus', '专注'),
  category_meeting: fixed('Meeting', '会议'),
  category_life: fixed('Life', '生活'),
  category_admin: fixed('Admin', '事务'),
  end_date: fixed('End date', '结束日期'),
  open_full_page: fixed('Open as Full Page', '展开为全页编辑'),
  repeat_label: fixed('Repeat', '重复'),
  repeat_never: fixed('Never', '永不'),
  repeat_daily: fixed('Daily', '每天'),
  repeat_weekly: fixed('Weekly', '每周'),
  repeat_monthly: fixed('Monthly', '每月'),
  repeat_yearly: fixed('Yearly', '每年'),
  repeat_custom: fixed('Custom', '自定义'),
  repeat_source_only: fixed('Repeats (edit in source calendar)', '重复（请在原日历中修改）'),
  repeat_series_hint: fixed(
    'Changes and deletion apply to the entire repeating series.',
    '修改或删除会应用于整个重复系列。',
  ),
  repeat_every: fixed('Every', '每'),
  repeat_every_n: t(
    (v) => `Every ${v.n} ${v.unit}`,
    (v) => `每 ${v.n} ${v.unit}`,
  ),
  unit_day: fixed('day(s)', '天'),
  unit_week: fixed('week(s)', '周'),
  unit_month: fixed('month(s)', '月'),
  unit_year: fixed('year(s)', '年'),
  repeat_frequency: fixed('Frequency', '重复频率'),
  repeat_on: fixed('Repeat on', '重复日期'),
  repeat_ends: fixed('Ends', '结束时间'),
  repeat_end_date: fixed('End date', '结束日期'),
  repeat_after: fixed('After', '重复'),
  repeat_times: fixed('times', '次后'),
  repeat_until: t(
    (v) => `End date ${v.date}`,
    (v) => `结束日期 ${v.date}`,
  ),
  repeat_count: t(
    (v) => `After ${v.count} times`,
    (v) => `重复 ${v.count} 次后`,
  ),
  repeat_invalid: fixed(
    'Enter a valid interval and end condition. Weekly repeats must include the starting weekday.',
    '请填写有效的间隔和结束条件；每周重复须包含日程开始的星期。',
  ),
  done: fixed('Done', '完成'),
  reminder_label: fixed('Reminder', '提醒'),
  reminder_none: fixed('None', '无'),
  reminder_at_start: fixed('At start', '开始时'),
  reminder_before: t(
    (v) => `${v.minutes} minutes before`,
    (v) => `${v.minutes} 分钟前`,
  ),
  meeting_link: fixed('Meeting Link', '会议链接'),
  meeting_invalid: fixed(
    'Enter a complete Google Meet, Zoom or FaceTime HTTPS link.',
    '请输入完整的 Google Meet、Zoom 或 FaceTime HTTPS 链接。',
  ),
  meeting_placeholder: fixed('Paste a Google Meet, Zoom or FaceTime link', '粘贴 Google Meet、Zoom 或 FaceTime 链接'),
  create_meet: fixed('Create Google Meet', '创建 Google Meet'),
  meet_on_save: fixed('Generate Google Meet on Save', '保存后生成 Google Meet'),
  meeting_app_hint: fixed(
    'Zoom / FaceTime: create the meeting in its app, then paste the link.',
    'Zoom / FaceTime：在对应应用创建会议后粘贴链接。',
  ),
  guests_label: fixed('Guests', '受邀人'),
  guests_placeholder: fixed('Add guests by email', '输入邮箱添加受邀人'),
  guests_add: fixed('Add', '添加'),
  guests_invalid: fixed(
    'Enter valid email addresses; separate several with commas.',
    '请输入有效邮箱；多个邮箱可用逗号分隔。',
  ),
  reply_accepted: fixed('Accepted', '已接受'),
  reply_needsAction: fixed('Awaiting reply', '待回复'),
  reply_tentative: fixed('Tentative', '暂定'),
  reply_declined: fixed('Declined', '已拒绝'),
  guest_optional: fixed('Optional', '可选'),
  guest_required: fixed('Required', '必需'),
  guest_remove: fixed('Remove', '移除'),
  email_participants: fixed('Email Participants', '给参与者发送电子邮件'),
  send_invitations: fixed('Send Invitations', '发送邀请'),
  send_invitations_on_save: fixed('Send Invitations on Save', '保存后发送邀请'),
  outlook_invites_note: fixed(
    'After you change the guests, Microsoft sends the meeting invitations and updates.',
    '修改受邀人后，Microsoft 会自动发送会议邀请和更新。',
  ),
  other_invites_note: fixed(
    'The guest list is saved; send invitations from your calendar service.',
    '保存受邀人名单；发送邀请请在日历服务中完成。',
  ),
  series_guests_note: fixed(
    'The list is saved once you choose which events change; invitations go out when “Notify participants” is checked.',
    '名单将在确认修改范围后保存；勾选「通知参与者」后发送邀请。',
  ),
  linked_task: fixed('Linked task', '关联任务'),
  no_linked_task: fixed('None', '无'),
  mark_task_done: fixed('Mark Task Done', '标记任务完成'),
  reopen_task: fixed('Reopen Task', '重新打开任务'),
  view_in_task_list: fixed('View in Task List', '在任务列表中查看'),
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
    '用 Google 账号授权。授权保存在这台电脑上，重启后不用再登录。可编辑的日历会双向同步。',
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
  scope_ai_note: fixed(
    'AI suggestions change only this event so they can be undone safely. Edit the whole series directly in the calendar.',
    'AI 建议目前只修改这一条，以保留安全撤销的能力。整组修改请在日历中手动操作。',
  ),
  proposal_conflict: t(
    (v) =>
      `“${v.title}” changed after the suggestion was generated. Generate a new suggestion to preserve the latest changes.`,
    (v) => `“${v.title}”在建议生成后已被修改。请重新生成建议，避免覆盖最新内容。`,
  ),
  event_missing: fixed("Couldn't find this event. Refresh and try again.", '找不到这个日程，请刷新后重试。'),
  checking_account: fixed('Checking the connection…', '正在检查连接…'),
  reimport: fixed('Re-import', '重新导入'),
  reimport_confirm: fixed('Re-import iCloud Calendar?', '重新导入 iCloud 日历？'),
  reimport_body: fixed(
    'This deletes all local data related to iCloud Calendar, including events linked to iCloud in Zarp and their task links, colors and reminders, then imports all events from iCloud again. Data in iCloud Calendar does not change.',
    '这会在本地删除所有与 iCloud 日历有关的数据，包括在 Zarp 中关联到 iCloud 的日程，以及它们的任务关联、颜色和提醒，然后从 iCloud 重新导入全部日程。iCloud 日历中的数据不会改变。',
  ),
  reimport_button: fixed('Delete Local Data and Re-import', '删除本地数据并重新导入'),
  reimporting: fixed('Re-importing…', '正在重新导入…'),
  reimport_pending: fixed(
    'Some events are still syncing to iCloud. Re-import again later.',
    '还有日程正在同步到 iCloud，请稍后再重新导入。',
  ),
  stage_browser_opened: fixed('The sign-in page is open in your browser.', '已在浏览器中打开登录页。'),
  stage_authorization_returned: fixed('Authorization received. Verifying…', '已收到授权，正在验证…'),
  stage_credentials_verified: fixed('Signed in. Reading your calendars…', '登录成功，正在读取日历…'),
  stage_calendars_loaded: fixed('Calendars loaded.', '日历已读取。'),
  apple_step_sign_in: fixed('1. Sign in to your Apple Account', '1. 登录你的 Apple 账号'),
  apple_step_password: fixed(
    '2. Go to App-Specific Passwords and create a new password named “Zarp Calendar”',
    '2. 前往「应用密码」页面，创建名为「Zarp Calendar」的新密码',
  ),
  apple_step_fill: fixed(
    '3. Enter your Apple ID and the password you just created below',
    '3. 在下方填写 Apple ID 和刚创建的密码',
  ),
  dida_guide: fixed(
    'In the Dida365 desktop app, open Settings → Integrations & Import → Subscribe to Dida365, choose lists and copy the subscription link.',
    '在滴答桌面端的设置 → 关联与导入 → 订阅滴答清单中，选择清单并复制订阅链接。',
  ),
  dida_guide_link: fixed('View the Subscription Guide', '查看订阅指南'),
  dida_note: fixed(
    'The calendar subscription is read-only. To edit tasks both ways, also connect Dida365 in “Add Task Account”.',
    '日历订阅仅供读取。如需双向编辑任务，请同时在“添加待办账户”中连接滴答清单。',
  ),
  join_meeting: fixed('Join Meeting', '加入会议'),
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
    "Claude Desktop scheduled tasks and ChatGPT (Codex) automations, in this computer's time zone. Grok's scheduled tasks live only on its website and can't be shown here.",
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

/** A field label of the editors: "：" after it in Chinese, ":" in English. */
export const fieldLabel = (key: CalendarTextKey, locale: Locale = currentLocale()) =>
  `${calendarText(key, {}, locale)}${locale === 'zh' ? '：' : ':'}`;
