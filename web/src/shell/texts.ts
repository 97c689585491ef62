// Texts of the shell's own views, in English and Chinese.
import { fixed, messageText, type Locale, type Message } from './i18n';
import type { OnboardingProvider } from './onboardingWindow';
import { PRODUCT_NAME } from './productName';

export const shellMessages = {
  nav_calendar: fixed('Calendar', '日历'),
  nav_projects: fixed('Projects', '项目'),
  nav_notes: fixed('Notes', '笔记'),
  nav_mcp: fixed('MCP', 'MCP'),
  nav_market: fixed('Plugin Market', '插件市场'),
  nav_tasks: fixed('Tasks', '任务'),
  onboarding_title: fixed(`Welcome to ${PRODUCT_NAME}`, `欢迎使用 ${PRODUCT_NAME}`),
  onboarding_intro: fixed(
    'Connect your calendars and task lists to get started.',
    '连接你的日历和任务清单，开始使用。',
  ),
  onboarding_connect: fixed('Connect', '连接'),
  onboarding_connected: fixed('Connected', '已连接'),
  onboarding_later: fixed('Later', '稍后'),
  onboarding_done: fixed('Done', '完成'),
};

export type ShellMessageKey = keyof typeof shellMessages;

export const shellText = (key: ShellMessageKey, locale: Locale) => messageText(shellMessages[key], locale);

const providerNames: Record<OnboardingProvider, Message> = {
  'calendar:google': fixed('Google Calendar', 'Google 日历'),
  'calendar:apple': fixed('Apple Calendar', 'Apple 日历'),
  'calendar:outlook': fixed('Outlook Calendar', 'Outlook 日历'),
  'calendar:caldav': fixed('CalDAV', 'CalDAV'),
  'calendar:dida': fixed('Dida365 Calendar', '滴答清单日历'),
  'todo:reminders': fixed('Reminders', '提醒事项'),
  'todo:microsoft-todo': fixed('Microsoft To Do', 'Microsoft To Do'),
  'todo:google-tasks': fixed('Google Tasks', 'Google Tasks'),
  'todo:todoist': fixed('Todoist', 'Todoist'),
  'todo:dida': fixed('Dida365 Tasks', '滴答清单任务'),
};

export function providerName(provider: OnboardingProvider, locale: Locale): string {
  return messageText(providerNames[provider], locale);
}

/** What the guide says when this build has no connection flow for a provider yet. */
export function onboardingUnavailableText(provider: OnboardingProvider, locale: Locale): string {
  const name = providerName(provider, locale);
  return locale === 'zh' ? `此版本暂不支持连接${name}。` : `Connecting ${name} is not available in this build yet.`;
}
