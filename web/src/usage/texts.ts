// The usage page's texts, in English and Chinese. The two recording hints
// say what this system does: titles come from the window system (no
// permission to ask) and browsers are never asked for their page.
import { fixed, messageText, type Locale, type Message, type MessageVars } from '../shell/i18n';
import { PRODUCT_NAME } from '../shell/productName';
import { USAGE_PLUGIN_TITLE } from './pluginTitle';

const vars = (en: (v: MessageVars) => string, zh: (v: MessageVars) => string): Message => ({ en, zh });

export const usageMessages = {
  plugin_usage: USAGE_PLUGIN_TITLE,
  usage_subtitle: fixed(
    'Automatically records how long each app is in the foreground on this computer. Data stays on this device.',
    '自动记录这台电脑上每个应用在前台的时间，数据只保存在本机。',
  ),
  usage_consent_title: fixed('Start recording on this computer?', '在这台电脑上开始记录？'),
  usage_consent_desc: fixed(
    'The plugin installation syncs with your account, but each computer must agree separately before anything is recorded. Records stay on this computer.',
    '插件安装状态会随账号同步，但每台电脑需要单独同意才会记录。记录只保存在这台电脑上。',
  ),
  usage_consent_allow: fixed('Start Recording', '开始记录'),
  usage_afk_hint: fixed(
    'Three minutes without keyboard or mouse input counts as away. Only periods with recorded usage are counted.',
    '连续 3 分钟没有键盘或鼠标操作算作离开，只统计有使用记录的时段。',
  ),
  usage_active_ratio: vars(
    (v) => `Active ${v.percent}% of time at the computer`,
    (v) => `在电脑前时 ${v.percent}% 在用`,
  ),
  usage_more_than: vars(
    (v) => `${v.value} more than ${v.period}`,
    (v) => `比${v.period}多 ${v.value}`,
  ),
  usage_less_than: vars(
    (v) => `${v.value} less than ${v.period}`,
    (v) => `比${v.period}少 ${v.value}`,
  ),
  usage_daily_avg: vars(
    (v) => `${v.value} daily average`,
    (v) => `日均 ${v.value}`,
  ),
  usage_share: vars(
    (v) => `${v.percent}% of total`,
    (v) => `占 ${v.percent}%`,
  ),
  usage_list_sub: vars(
    (v) => `${v.count} · compared with ${v.period}`,
    (v) => `${v.count} 个 · 对比${v.period}`,
  ),
  usage_span: vars(
    (v) => `${v.start} to ${v.end}`,
    (v) => `从 ${v.start} 到 ${v.end}`,
  ),
  usage_in_progress: fixed(' (ongoing)', '（进行中）'),
  usage_now: vars(
    (v) => `Now: ${v.app}`,
    (v) => `现在：${v.app}`,
  ),
  usage_only: vars(
    (v) => `Only ${v.name}`,
    (v) => `只看 ${v.name}`,
  ),
  usage_show_all: vars(
    (v) => `Show All ${v.count}`,
    (v) => `显示全部 ${v.count} 个`,
  ),
  usage_minutes: vars(
    (v) => `${v.m} min`,
    (v) => `${v.m} 分钟`,
  ),
  usage_hours: vars(
    (v) => `${v.h} h`,
    (v) => `${v.h} 小时`,
  ),
  usage_hours_minutes: vars(
    (v) => `${v.h} h ${v.m} min`,
    (v) => `${v.h} 小时 ${v.m} 分`,
  ),
  usage_short_m: vars(
    (v) => `${v.m}m`,
    (v) => `${v.m}分`,
  ),
  usage_short_h: vars(
    (v) => `${v.h}h`,
    (v) => `${v.h}时`,
  ),
  usage_short_hm: vars(
    (v) => `${v.h}h${v.m}m`,
    (v) => `${v.h}时${v.m}分`,
  ),
  usage_record_titles_hint: fixed(
    `The window system gives ${PRODUCT_NAME} the titles of windows; no permission is asked. Browser titles are kept only when the browser can tell that the window is not private, which no browser on this system can, so browser titles are not recorded.`,
    `窗口标题由窗口系统提供，无需授权。只有能确认不是无痕窗口时才记录浏览器标题，这个系统上的浏览器都无法确认，所以不记录浏览器标题。`,
  ),
  usage_record_sites_hint: fixed(
    'Would read only the domain of the browser’s active tab, never the full address. Browsers on this system offer no way to read it, so no sites are recorded yet; pause recording before browsing privately.',
    '只读取浏览器当前标签页的域名，不保存完整网址。这个系统上的浏览器无法读取当前页面，所以暂时不会记录网站；使用隐私浏览时请先暂停记录。',
  ),
  usage_accessibility_missing: fixed(
    'Accessibility is not allowed yet, so only app names are recorded.',
    '尚未授权辅助功能，暂时只记录应用名。',
  ),
  usage_rules_hint: fixed(
    'One case-insensitive regular expression per category, matched against app names, sites, and window titles. Browsing is checked last, so browser time only counts as browsing when no other category matches.',
    '每类一条正则表达式，不区分大小写，匹配应用名、网站或窗口标题。浏览排在最后，没有命中其他类别的浏览器时间才算浏览。',
  ),
  usage_rule_invalid: fixed('Invalid regular expression; this category is ignored', '正则表达式无效，这一类暂不生效'),
  usage_cat_hint: fixed(
    'Click a category or app to show only it in the chart. Click again to clear.',
    '点类别或应用，图表只显示它。再点一次取消。',
  ),
  usage_clear_confirm: fixed(
    'Clear all usage records on this computer? This cannot be undone.',
    '清除这台电脑上的全部使用记录？此操作无法撤销。',
  ),
  usage_cleared: fixed('Usage records on this computer were cleared', '已清除这台电脑上的使用记录'),
  usage_paused_toast: fixed('Recording paused. Later usage will not be counted.', '已暂停记录，之后的使用不会被统计'),
  usage_error: fixed('Could not read usage records', '读取使用记录失败'),
  usage_web_unavailable: fixed(
    `Usage Tracking requires the ${PRODUCT_NAME} desktop app.`,
    `使用追踪需要 ${PRODUCT_NAME} 桌面版。`,
  ),
  usage_unsupported_os: fixed('Usage Tracking currently supports the desktop app only.', '使用追踪目前只支持桌面版。'),
  plugin_error: fixed('Plugin operation failed. Try again.', '插件操作失败，请重试。'),
  usage_recording: fixed('Recording', '记录中'),
  usage_paused: fixed('Paused', '已暂停'),
  usage_pause_tip: fixed('Click to pause recording', '点击暂停记录'),
  usage_resume_tip: fixed('Click to resume recording', '点击继续记录'),
  usage_day: fixed('Day', '日'),
  usage_week: fixed('Week', '周'),
  usage_month: fixed('Month', '月'),
  usage_prev: fixed('Previous', '上一个'),
  usage_next: fixed('Next', '下一个'),
  usage_today: fixed('Today', '今天'),
  usage_yesterday: fixed('Yesterday', '昨天'),
  plugin_disabled: fixed('Enable the plugin first.', '请先启用插件。'),
  plugin_not_installed: fixed('Install the plugin first.', '请先安装插件。'),
  plugin_permission_denied: fixed('The plugin lacks a permission it needs.', '插件缺少所需权限。'),
  plugin_invalid_command: fixed('The plugin does not know this operation.', '插件不支持这个操作。'),
  usage_stat_today: fixed('Today so far', '今天累计'),
  usage_stat_total: fixed('Total', '总计'),
  usage_stat_afk: fixed('Away', '离开'),
  usage_stat_focus: fixed('Focus (dev + design)', '专注（开发 + 设计）'),
  usage_stat_top: fixed('Most used', '最常用'),
  usage_cmp_day: fixed('yesterday', '昨天'),
  usage_cmp_week: fixed('last week', '上周'),
  usage_cmp_month: fixed('last month', '上月'),
  usage_hourly: fixed('Hourly', '按小时'),
  usage_daily: fixed('Daily', '按天'),
  usage_clear_selection: fixed('Clear', '取消'),
  usage_timeline_title: fixed('Timeline for the Day', '当天时间线'),
  usage_no_records: fixed('No records', '没有记录'),
  usage_active: fixed('Active', '活跃'),
  usage_away: fixed('Away', '离开'),
  usage_row_apps: fixed('Apps', '应用'),
  usage_row_present: fixed('At computer', '在电脑前'),
  usage_tab_app: fixed('Apps', '应用'),
  usage_tab_title: fixed('Window Titles', '窗口标题'),
  usage_tab_site: fixed('Sites', '网站'),
  usage_empty: fixed('Nothing recorded for this period.', '这段时间没有记录。'),
  usage_titles_off: fixed('Turn on “Record window titles” to see this.', '打开“记录窗口标题”后可查看。'),
  usage_sites_off: fixed(
    'Turn on “Record sites” to see this. Safari and Chromium-based browsers are supported.',
    '打开“记录网站”后可查看。支持 Safari 和 Chromium 系浏览器。',
  ),
  usage_new: fixed('New', '新'),
  usage_collapse: fixed('Show Less', '收起'),
  usage_categories: fixed('Categories', '类别'),
  usage_cat_dev: fixed('Development', '开发'),
  usage_cat_design: fixed('Design', '设计'),
  usage_cat_comm: fixed('Communication', '沟通'),
  usage_cat_web: fixed('Browsing', '浏览'),
  usage_cat_fun: fixed('Entertainment', '娱乐'),
  usage_cat_other: fixed('Other', '其他'),
  usage_rules_edit: fixed('Edit Category Rules', '编辑分类规则'),
  usage_rules_hide: fixed('Hide Category Rules', '收起分类规则'),
  usage_rules_reset: fixed('Restore Defaults', '恢复默认'),
  usage_settings: fixed('Recording', '记录'),
  usage_record_titles: fixed('Record window titles', '记录窗口标题'),
  usage_record_sites: fixed('Record sites', '记录网站'),
  usage_grant_accessibility: fixed('Grant Access', '去授权'),
  usage_clear: fixed('Clear All Records', '清除全部记录'),
  plugin_cancel: fixed('Cancel', '取消'),
  usage_rules_in_page: fixed(
    'Category rules and clearing history are on the Usage page.',
    '分类规则和清除记录在使用追踪页面中。',
  ),
  plugin_open: fixed('Open', '打开'),
  plugin_install: fixed('Install', '安装'),
  plugin_enable: fixed('Enable', '启用'),
};

export type UsageMessageKey = keyof typeof usageMessages;

export const usageText = (key: UsageMessageKey, locale: Locale, v: MessageVars = {}) =>
  messageText(usageMessages[key], locale, v);

/** The text of a plugin failure, from the plugin host's one table. */
export { pluginFailureText } from '../plugins/texts';

/** A duration: minutes below an hour, else hours and minutes. */
export function durationText(ms: number, locale: Locale): string {
  const m = Math.round(ms / 60_000);
  if (m < 60) return usageText('usage_minutes', locale, { m });
  const h = Math.floor(m / 60);
  const r = m % 60;
  return r === 0 ? usageText('usage_hours', locale, { h }) : usageText('usage_hours_minutes', locale, { h, m: r });
}

export function shortDurationText(ms: number, locale: Locale): string {
  const m = Math.round(ms / 60_000);
  if (m < 60) return usageText('usage_short_m', locale, { m });
  const h = Math.floor(m / 60);
  const r = m % 60;
  return r === 0 ? usageText('usage_short_h', locale, { h }) : usageText('usage_short_hm', locale, { h, m: r });
}
