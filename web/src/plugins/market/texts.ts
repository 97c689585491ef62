// Texts of the plugin market, the plugin settings and the official and local
// plugin panels, in English and Chinese.
import { fixed, messageText, type Locale, type Message, type MessageVars } from '../../shell/i18n';

const vars = (en: (v: MessageVars) => string, zh: (v: MessageVars) => string): Message => ({ en, zh });

export const marketMessages = {
  market_title: fixed('Plugin Market', '插件市场'),
  market_hint: fixed('Install what you need. Data changes are recorded.', '按需安装，数据变更均有记录。'),
  tab_discover: fixed('Discover', '发现'),
  tab_installed: fixed('Installed', '已安装'),
  search_placeholder: fixed('Search plugins', '搜索插件'),
  no_results: fixed('No plugins found', '没有找到插件'),
  none_installed: fixed('No plugins installed', '尚未安装插件'),
  none_installed_hint: fixed('Install Pomodoro from Discover to start focusing.', '在“发现”中安装番茄钟，开始专注。'),
  status_enabled: fixed('Enabled', '已启用'),
  status_disabled: fixed('Disabled', '已停用'),
  unavailable: fixed('Unavailable on this device', '此设备不可用'),
  data_retained: fixed('Previous data retained', '保留了之前的数据'),
  open: fixed('Open', '打开'),
  details: fixed('Details & Permissions', '详情与权限'),
  more: fixed('More', '更多'),
  enable: fixed('Enable', '启用'),
  disable: fixed('Disable', '停用'),
  uninstall: fixed('Uninstall', '卸载'),
  install: fixed('Install', '安装'),
  cancel: fixed('Cancel', '取消'),
  close: fixed('Close', '关闭'),
  official: fixed('Official', '官方'),
  publisher: fixed('Publisher', '发布者'),
  version: fixed('Version', '版本'),
  permissions: fixed('Permissions', '权限'),
  permissions_hint: fixed(
    'Required permissions run the plugin. Optional permissions can be changed anytime.',
    '必需权限用于运行插件，可选权限随时可以更改。',
  ),
  required: fixed('Required', '必需'),
  optional: fixed('Optional', '可选'),
  data_text: fixed(
    'Data is saved in your workspace. This plugin does not connect to external services.',
    '数据保存在你的工作区中，此插件不连接外部服务。',
  ),
  data_text_screen: fixed(
    'Data is saved in your workspace. Only when you ask does it send what you ask about to the AI you chose; it connects to nothing else.',
    '数据保存在你的工作区中。只有在你提问时，才会把所问的内容发送给你选择的 AI；除此之外不连接任何服务。',
  ),
  privacy: fixed('Privacy', '隐私'),
  ai_allow: fixed('Allow AI to read focus records', '允许 AI 读取专注记录'),
  ai_hint: fixed(
    'Applies to your next message. Timer and focus records will be shared with your selected AI service when used.',
    '从下一条消息起生效。使用时，计时与专注记录会发送给你选择的 AI 服务。',
  ),
  changelog: fixed('Changelog', '更新日志'),
  history: fixed('Installation & permission history', '安装与权限记录'),
  action_install: fixed('Install', '安装'),
  action_enable: fixed('Enable', '启用'),
  action_disable: fixed('Disable', '停用'),
  action_permissions: fixed('Save Permissions', '保存权限'),
  action_uninstall: fixed('Uninstall', '卸载'),
  save_permissions: fixed('Save Permissions', '保存权限'),
  confirm_install: fixed('Confirm Installation', '确认安装'),
  uninstall_text: fixed(
    'Uninstalling pauses the current timer and removes the plugin entry.',
    '卸载会暂停当前计时并移除插件入口。',
  ),
  uninstall_keep: fixed(
    'Keep settings, progress and focus records for reinstallation',
    '保留设置、进度和专注记录，以便重新安装',
  ),
  uninstall_erase: fixed(
    'Delete this plugin’s settings, progress, focus records and operation history',
    '删除此插件的设置、进度、专注记录和操作历史',
  ),
  erase_warning: fixed('Deleted data cannot be restored.', '删除的数据无法恢复。'),
  platform_only: vars(
    (v) => `${v.platform} only`,
    (v) => `仅限 ${v.platform}`,
  ),

  official_title: fixed('Official Countdown', '官方倒计时'),
  local_scope_text: fixed(
    'Install on demand; load when opened. Saved separately from your workspace, on this device and account only.',
    '按需安装，打开时加载。与工作区分开保存，仅存于此设备和此账号。',
  ),
  update: fixed('Update', '更新'),
  check_updates: fixed('Check for updates', '检查更新'),
  restore_previous: fixed('Restore previous version', '恢复上一版本'),
  official_busy: fixed('Verifying and starting plugin…', '正在验证并启动插件…'),
  official_failed: fixed(
    'Could not complete the operation. Your existing installation and data are preserved. Check your connection or try again.',
    '无法完成操作。现有安装和数据均已保留。请检查网络连接或重试。',
  ),
  official_install_text: fixed(
    'Allow this plugin to save its own timer data and display an in-app card. Installs and updates require a verified official signature. A failed startup preserves the previous version.',
    '允许此插件保存自己的计时数据并在应用内显示卡片。安装和更新须经官方签名验证。启动失败时会保留上一版本。',
  ),
  official_rollback_text: fixed(
    'Restore the version and timer data saved before the update. Changes made after the update will be replaced.',
    '恢复更新前保存的版本和计时数据。更新后做出的更改将被替换。',
  ),

  local_title: fixed('Local Plugins', '本地插件'),
  local_failed: fixed(
    'Local plugin operation failed. Check the package or try again.',
    '本地插件操作失败。请检查插件包或重试。',
  ),
  rebuild: fixed('Rebuild Plugin', '重新构建插件'),
  local_preparing: fixed(
    'Preparing the plugin. If startup fails, rebuild it to retry.',
    '正在准备插件。如果启动失败，请重新构建后重试。',
  ),
  local_disabled: fixed('Plugin disabled. Its data is retained.', '插件已停用，数据已保留。'),
  local_uninstall_text: fixed(
    'Uninstall and delete this account’s plugin data on this device. Other accounts are unaffected.',
    '卸载并删除此账号在本设备上的插件数据。其他账号不受影响。',
  ),
  all_plugins: fixed('All plugins', '全部插件'),
  plugins_summary: vars(
    (v) => `${v.count} enabled · Turning one off keeps its data for when you turn it back on`,
    (v) => `已启用 ${v.count} 个 · 关闭后数据会保留，重新开启即可恢复`,
  ),
  add_from_market: fixed('Add from the Plugin Market', '从插件市场添加'),
  app_plugins: fixed('App plugins', '应用插件'),
  island_plugins: fixed('Island plugins', '灵动岛插件'),
  plugin_open_settings: vars(
    (v) => `${v.name} settings and guide`,
    (v) => `${v.name} 设置与说明`,
  ),
  plugin_toggle: vars(
    (v) => `Enable ${v.name}`,
    (v) => `启用 ${v.name}`,
  ),
  off_installed: fixed(
    'This plugin is off and its entry points are gone; its settings and records are kept for when you turn it back on.',
    '此插件已关闭，入口已移除；设置和记录会保留，重新开启即可恢复。',
  ),
  off_not_installed: fixed(
    'Not installed yet. Turn on the switch to install it with the default permissions.',
    '尚未安装。打开开关即可按默认权限安装。',
  ),
  how_it_works: fixed('How it works', '使用说明'),
  settings: fixed('Settings', '设置'),
  settings_off: fixed('Turn the plugin on to change its settings.', '开启插件后才能更改设置。'),
  focus: fixed('Focus', '专注'),
  focus_hint: fixed(
    'Each session is 1–180 minutes. Changes apply to the next session.',
    '每次 1–180 分钟，更改从下一次开始生效。',
  ),
  short_break: fixed('Short break', '短休息'),
  long_break: fixed('Long break', '长休息'),
  minutes: fixed('minutes', '分钟'),
  minutes_invalid: fixed('Enter a whole number from 1 to 180 minutes.', '请输入 1 到 180 之间的整数分钟。'),
  sleep_hours: fixed('Sleep hours', '睡眠时段'),
  sleep_hint: fixed(
    'Sleep hours are dimmed so you can see how much of the day you can actually use. Pick the same time for both to turn them off.',
    '睡眠时段会变暗，让你看清一天中真正可用的时间。两个时间选成一样即可关闭。',
  ),
  bedtime: fixed('Bedtime', '就寝'),
  wake_up: fixed('Wake up', '起床'),
  usage_desktop_only: fixed(
    'Usage Tracking requires the Zarp Calendar desktop app.',
    '使用追踪需要 Zarp Calendar 桌面应用。',
  ),
  needs_no_permissions: fixed('Needs no permissions', '无需任何权限'),
  needs_no_permissions_text: fixed(
    "It only reads what's already in your workspace; it writes nothing and connects to no outside service.",
    '它只读取工作区中已有的内容，不写入任何数据，也不连接外部服务。',
  ),
  data: fixed('Data', '数据'),
  uninstall_others_text: fixed(
    "Uninstalling removes the plugin's entry points; you can keep its settings and records for a reinstall.",
    '卸载会移除插件入口；你可以保留设置和记录以便重新安装。',
  ),
  uninstall_ellipsis: fixed('Uninstall…', '卸载…'),
  back: fixed('Back', '返回'),
  seconds_left: vars(
    (v) => `${v.seconds}s`,
    (v) => `${v.seconds}s`,
  ),
} satisfies Record<string, Message>;

export type MarketMessageKey = keyof typeof marketMessages;

export function marketText(key: MarketMessageKey, locale: Locale, v?: MessageVars): string {
  return messageText(marketMessages[key], locale, v);
}

/** The separator the market puts between the parts of one line. */
export const DOT = ' · ';
