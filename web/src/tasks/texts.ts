// Texts of the task views, in English and Chinese. Stages keep their stored
// Chinese form; only their display follows the language.
import { currentLocale, fixed, messageText, type Locale, type Message, type MessageVars } from '../shell/i18n';

const withVars = (en: (v: MessageVars) => string, zh: (v: MessageVars) => string): Message => ({ en, zh });

const messages = {
  stage_想法: fixed('Idea', '想法'),
  stage_待办: fixed('To do', '待办'),
  stage_进行中: fixed('In progress', '进行中'),
  stage_已完成: fixed('Done', '已完成'),
  board_unscheduled: fixed('Ideas', '想法'),
  board_tasks: fixed('Tasks', '任务'),
  board_project: fixed('Projects', '项目'),
  board_week: fixed('This week', '本周'),
  board_archived: fixed('Archived', '已归档'),
  mode_list: fixed('List', '列表'),
  mode_kanban: fixed('Board', '看板'),
  accounts_open: fixed('Task accounts', '待办账户'),
  inbox_add: fixed('Write an idea (#tags welcome)', '写下一个想法（可加 #标签）'),
  inbox_empty: fixed('No ideas yet', '还没有想法'),
  inbox_empty_hint: fixed('Write an idea; press Enter and it stays here.', '写下一个想法，回车就会留在这里。'),
  list_empty: fixed('No tasks here yet', '这里还没有任务'),
  list_add: fixed('Add task', '添加任务'),
  list_add_placeholder: fixed('Type a task, with #tags and a duration', '输入事项，可加 #标签 和时长'),
  column_capture: withVars(
    (v) => `Capture ${v.stage}`,
    (v) => `捕获${v.stage}`,
  ),
  column_new: withVars(
    (v) => `New ${v.stage}`,
    (v) => `新增${v.stage}`,
  ),
  column_empty: withVars(
    (v) => `No ${v.stage} items`,
    (v) => `暂无${v.stage}事项`,
  ),
  next_stage: withVars(
    (v) => `→ ${v.stage}`,
    (v) => `→ ${v.stage}`,
  ),
  idea_only: fixed('Only tasks that came from an idea can go back to ideas', '只有来自 Idea 的任务可以退回想法'),
  moved_to_list: withVars(
    (v) => `Moved to the task list: ${v.title}`,
    (v) => `已移到任务列表：${v.title}`,
  ),
  two_levels: fixed(
    'The task list has two levels; plan finer steps in a project',
    '任务列表只到两层，再细的拆分请移到项目中规划',
  ),
  selected: withVars(
    (v) => `${v.count} selected`,
    (v) => `已选 ${v.count} 项`,
  ),
  clear: fixed('Clear', '清除'),
  delete: fixed('Delete', '删除'),
  filter_all_sources: fixed('All projects', '全部项目'),
  filter_calendar: fixed('Calendar', '日历'),
  filter_none: fixed('Unsorted', '未分类'),
  filter_note: fixed('Notes', '笔记'),
  filter_untagged: fixed('Untagged', '无标签'),
  filter_all_tags: fixed('All tags', '全部标签'),
  status_open: fixed('Open', '未完成'),
  status_doing: fixed('In progress', '进行中'),
  status_done: fixed('Done', '已完成'),
  status_all: fixed('All', '全部'),
  unscheduled: fixed('Unscheduled', '未排期'),
  today: fixed('Today', '今天'),
  all_day: fixed('All day', '全天'),
  drag_count: withVars(
    (v) => `${v.count} tasks`,
    (v) => `${v.count} 个任务`,
  ),
  edit_item: fixed('Edit', '编辑事项'),
  new_subtask: fixed('New subtask', '新建子任务'),
  mark_done: fixed('Mark done', '标为完成'),
  mark_open: fixed('Mark not done', '标为未完成'),
  to_todo: fixed('Make it a to-do', '转为待办'),
  // Inline editor
  title_idea: fixed('New idea', '新想法'),
  title_todo: fixed('New to-do', '新待办'),
  body_label: fixed('Task body', '任务正文'),
  body_placeholder: fixed('Write the details…', '写下任务详情…'),
  add_tag: fixed('Add tag', '添加标签'),
  remove_tag: withVars(
    (v) => `Remove tag ${v.tag}`,
    (v) => `移除标签 ${v.tag}`,
  ),
  hours: fixed('Estimated hours', '预计小时'),
  project: fixed('Project', '关联项目'),
  no_project: fixed('No project', '未归入项目'),
  task_list: fixed('Task list', '待办清单'),
  local_only: fixed('Only in Zarp', '仅保存在 Zarp'),
  priority: fixed('Priority', '优先级'),
  priority_0: fixed('No priority', '无优先级'),
  priority_9: fixed('Low priority', '低优先级'),
  priority_5: fixed('Medium priority', '中优先级'),
  priority_1: fixed('High priority', '高优先级'),
  due_date: fixed('Due date', '截止日期'),
  due_time: fixed('Due time', '截止时间'),
  reminder: fixed('Reminder', '提醒时间'),
  full_page: fixed('Open as a full page', '展开为全页编辑'),
  load_latest: fixed('Load the latest values of the conflicting fields', '载入冲突字段的最新内容'),
  // Place field
  place: fixed('Address', '地址'),
  place_add: fixed('Add a task address', '添加任务地址'),
  place_text_placeholder: fixed('Type an address or place name', '输入地址或地点名称'),
  place_save_text: fixed('Save as text address', '保存为文字地址'),
  place_remove: fixed('Remove address', '移除地址'),
  place_search_failed: fixed(
    'Places could not be searched. Check the network connection, or save a text address.',
    '无法搜索地点。请检查网络连接，或保存为文字地址。',
  ),
  place_none_found: fixed('No place found; use a text address instead', '未找到地点，可改用文字地址'),
  place_current: fixed('Use current location', '使用当前位置'),
  place_current_failed: fixed(
    'The current location is unavailable. Check Zarp’s location permission in the system settings and try again.',
    '无法获取当前位置。请在系统设置中检查 Zarp 的定位服务权限后重试。',
  ),
  place_open_maps: fixed('Open in Maps', '在 Apple 地图中打开'),
  place_on_map: fixed('Place on the map', '地图上的位置'),
  place_search: fixed('Search places', '搜索地点'),
  // Project board
  projects_title: fixed('Projects', '项目'),
  inbox_project: fixed('Inbox', '收件箱'),
  new_project: fixed('New project', '新建项目'),
  no_projects: fixed('No projects yet', '还没有项目'),
  project_no_tasks: fixed('No tasks yet', '还没有任务'),
  project_no_tasks_hint: fixed('Add a task to get this project moving.', '添加一个任务，开始推进这个项目。'),
  new_task: fixed('New task', '新建任务'),
  figure_tasks: fixed('Tasks', '任务'),
  figure_tasks_value: withVars(
    (v) => `${v.total} tasks, ${v.done} done`,
    (v) => `${v.total} 个任务，${v.done} 个已完成`,
  ),
  figure_week: fixed('Scheduled this week', '本周已排'),
  figure_no_goal: fixed('No weekly goal', '未设周目标'),
  figure_unscheduled: fixed('Unscheduled', '未排期'),
  due_in: withVars(
    (v) => `Due ${v.date} · ${v.days} days`,
    (v) => `截止 ${v.date} · ${v.days} 天`,
  ),
  open_count: withVars(
    (v) => `${v.count} open`,
    (v) => `${v.count} 项待办`,
  ),
  project_ideas_hint: withVars(
    (v) => `Type #${v.name} when capturing and it shows here`,
    (v) => `捕获时输入 #${v.name} 就会出现在这里`,
  ),
  week_empty: fixed('Nothing scheduled this week', '本周还没有安排'),
  week_empty_hint: fixed('Schedule tasks in the calendar to see them here.', '将任务排进日历后，可以在这里查看。'),
  archived_empty: fixed('No archived projects', '没有归档的项目'),
  archived_empty_hint: fixed('Finished projects can stay here.', '完成的项目可以留在这里。'),
  project_name: fixed('Name', '名称'),
  project_weekly_goal: fixed('Weekly goal (hours)', '每周目标（小时）'),
  create: fixed('Create', '创建'),
  save: fixed('Save', '保存'),
  cancel: fixed('Cancel', '取消'),
  // Accounts dialog
  accounts_title: fixed('Task accounts', '待办账户'),
  back: fixed('Back', '返回'),
  close: fixed('Close', '关闭'),
  syncing: fixed('syncing', '同步中'),
  paused: fixed('paused', '已暂停'),
  connect: fixed('Connect', '连接'),
  reconnect: fixed('Reconnect', '重新连接'),
  disconnect: fixed('Disconnect', '断开连接'),
  refresh_lists: fixed('Refresh lists', '刷新列表'),
  choose_sync: fixed('Choose what syncs', '选择同步内容'),
  choose_sync_hint: fixed('Pick lists and keep them in two-way sync', '选择清单并保持双向同步'),
  sync_lists: fixed('Lists to sync', '同步列表'),
  read_only: fixed('Read only', '只读'),
  export_to: fixed('Save unlinked local tasks to', '未关联的本地任务保存到'),
  no_export: fixed('Don’t export new local tasks', '不导出新本地任务'),
  two_way: fixed('Two-way sync', '双向同步'),
  sync_now: fixed('Sync now', '立即同步'),
  last_sync: withVars(
    (v) => `Last sync: ${v.time}`,
    (v) => `最近同步：${v.time}`,
  ),
  sync_on_never: fixed('Syncing', '同步中'),
  sync_off: fixed('Sync is off; tasks on both sides stay.', '同步已停止，两边的任务都会保留。'),
  conflicts_kept: withVars(
    (v) => `${v.count} conflicts kept the local version.`,
    (v) => `${v.count} 项冲突已保留本地版本。`,
  ),
  got_it: fixed('Got it', '知道了'),
  no_lists: fixed('No task lists available', '没有可用的待办清单'),
  no_lists_hint: withVars(
    (v) => `Create a list in ${v.provider} first, then refresh.`,
    (v) => `请先在 ${v.provider} 中创建任务清单，然后刷新列表。`,
  ),
  disconnect_title: withVars(
    (v) => `Disconnect ${v.provider}?`,
    (v) => `断开 ${v.provider}？`,
  ),
  disconnect_body: withVars(
    (v) => `Sync stops. Tasks already in Zarp stay, and nothing is deleted from your ${v.provider} account.`,
    (v) => `同步将停止。已在 Zarp 中的任务会保留，${v.provider} 账户中的数据不会被删除。`,
  ),
  desktop_only: fixed(
    'Sign in to your Zarp Calendar account to connect. You can look around now.',
    '登录 Zarp Calendar 账号后即可连接。现在可以先看看界面。',
  ),
  dida_token: fixed('Dida365 API token', '滴答清单 API 口令'),
  dida_token_placeholder: fixed('Paste the Dida365 API token', '粘贴滴答清单 API 口令'),
  todoist_token: fixed('Todoist API token (optional)', 'Todoist API Token（可选）'),
  todoist_token_placeholder: fixed('Sign in with the browser, or paste a token', '使用浏览器登录，或粘贴 Token'),
  todoist_token_hint: fixed(
    'Find the token in Todoist settings → Integrations → Developer. It stays on this device and never goes to Zarp’s servers.',
    '在 Todoist 设置 → 关联应用 → 开发者中获取 Token。凭据只保存在当前设备，不会存到 Zarp 服务器。',
  ),
  todoist_no_browser: fixed(
    'Todoist browser sign-in is not configured; connect with an API token.',
    'Todoist 浏览器登录尚未配置，请使用 API Token 连接。',
  ),
  describe_dida: fixed(
    'Syncs title, details, due time, priority and the completion of ordinary tasks. Complete or delete repeating tasks in Dida365. Reminders, tags and repeat rules stay as they are.',
    '同步标题、详情、截止时间、优先级和普通任务完成/重新打开状态。完成或删除重复任务请在滴答清单中操作。保留原有提醒、标签和重复规则。',
  ),
  describe_microsoft: fixed(
    'Syncs title, details, due date, priority and completion. Local scheduling stays in the calendar.',
    '同步标题、详情、截止日期、优先级和完成状态。本地排程保留在日程中。',
  ),
  describe_google: fixed(
    'Google Tasks syncs title, details, due date and completion. Due time, priority and reminders stay local.',
    'Google Tasks 同步标题、详情、截止日期和完成状态。截止时刻、优先级和提醒保留在本地。',
  ),
  describe_todoist: fixed(
    'Syncs title, details, due date and time, priority and completion.',
    '同步标题、详情、截止日期与时间、优先级和完成状态。',
  ),
  unknown_todoist: fixed(
    'Some Todoist tasks were missing from a complete snapshot; their links are paused until the service confirms them. No local task was deleted for this.',
    '部分 Todoist 任务未出现在完整快照中，关联已暂停，等待服务确认状态；没有据此删除本地任务。',
  ),
  google_export_note: fixed(
    'Pick a Google Tasks list while creating or editing a task to sync it. Other local tasks are not exported in bulk; existing links stay.',
    '在创建或编辑任务时选择 Google Tasks 清单，即可逐项建立同步。其他本地任务不会批量导出；已有同步关系保留，无需添加标签。',
  ),
  reminders_desktop_only: fixed(
    'Only in the desktop app, with access to Reminders allowed.',
    '仅支持 macOS 桌面版，需单独允许访问提醒事项。',
  ),
  reminders_name: fixed('Apple Reminders', 'Apple 提醒事项'),
  one_time_import: fixed('One-time import', '一次性导入'),
  one_time_import_hint: fixed('Copy tasks once, without ongoing sync', '一次性复制任务，不持续同步'),
  import_lists: fixed('Lists to import', '导入的清单'),
  import_chosen: withVars(
    (v) => `${v.count} chosen`,
    (v) => `已选 ${v.count} 个`,
  ),
  reimport_deleted: fixed('Import tasks deleted before again', '重新导入之前删除的任务'),
  reimport_deleted_hint: withVars(
    (v) => `${v.count} tasks imported before were deleted here`,
    (v) => `之前导入的 ${v.count} 个任务已在本地删除`,
  ),
  import_start: fixed('Import', '导入'),
  import_done: withVars(
    (v) => `Imported ${v.count} tasks.`,
    (v) => `已导入 ${v.count} 个任务。`,
  ),
  import_skipped: withVars(
    (v) => `${v.count} tasks deleted after an earlier import were skipped.`,
    (v) => `${v.count} 个之前导入后被删除的任务已跳过。`,
  ),
  undo: fixed('Undo', '撤销'),
  undo_done: withVars(
    (v) => `Import undone; ${v.count} tasks removed.`,
    (v) => `已撤销导入，移除了 ${v.count} 个任务。`,
  ),
  undo_kept: withVars(
    (v) => `${v.count} tasks edited after the import were kept.`,
    (v) => `${v.count} 个导入后已编辑的任务已保留。`,
  ),
  unsectioned: fixed('Tasks without a section', '无分区任务'),
  import_to_project: fixed('Import into project', '导入到项目'),
  import_no_project: fixed('No project', '不分配项目'),
  reminders_denied: fixed(
    'Access to Reminders was denied. Allow Zarp Calendar in System Settings → Privacy & Security → Reminders.',
    '提醒事项访问被拒绝。请在「系统设置 → 隐私与安全性 → 提醒事项」中允许 Zarp Calendar。',
  ),
  reminders_connect: fixed('Connect Reminders', '连接提醒事项'),
  reminders_no_lists: fixed(
    'Create a writable list in Apple Reminders first, then connect again.',
    '请先在 Apple 提醒事项中创建一个可写入的列表，再重新连接。',
  ),
  reminders_export_to: fixed('Tasks tagged #AppleReminders go to', '带 #AppleReminders 标签的任务保存到'),
  reminders_no_default: fixed('No default export', '不设置默认导出'),
  reminders_footer: fixed(
    'Syncs when the app starts, when you come back to the window and while it runs. Stopping sync deletes no task.',
    '启动 App、回到窗口时及运行期间自动同步。停止同步不会删除任务。',
  ),
} as const;

export type TasksTextKey = keyof typeof messages;

export function tasksText(key: TasksTextKey, vars: MessageVars = {}, locale: Locale = currentLocale()): string {
  return messageText(messages[key], locale, vars);
}

export function stageName(stage: string, locale: Locale = currentLocale()): string {
  const key = `stage_${stage}` as TasksTextKey;
  return key in messages ? messageText(messages[key], locale) : stage;
}
