// Texts of the shell's own views, in English and Chinese.
import { fixed, messageText, type Locale } from './i18n';
import type { OnboardingProvider } from './onboardingWindow';
import { PRODUCT_NAME } from './productName';

export const shellMessages = {
  nav_calendar: fixed('Calendar', '日历'),
  nav_projects: fixed('Projects', '项目'),
  nav_mcp: fixed('MCP', 'MCP'),
  onboarding_title: fixed(`Welcome to ${PRODUCT_NAME}`, `欢迎使用 ${PRODUCT_NAME}`),
  onboarding_intro: fixed('Connect your calendars and task lists to get started.', '连接你的日历和任务清单，开始使用。'),
  onboarding_connect: fixed('Connect', '连接'),
  onboarding_connected: fixed('Connected', '已连接'),
  onboarding_later: fixed('Later', '稍后'),
  onboarding_done: fixed('Done', '完成'),
};

export type ShellMessageKey = keyof typeof shellMessages;

export const shellText = (key: ShellMessageKey, locale: Locale) => messageText(shellMessages[key], locale);

const providerNames: Record<OnboardingProvider, [string, string]> = {
  'calendar:google': ['Google Calendar', 'Google 日历'],
  'calendar:apple': ['Apple Calendar', 'Apple 日历'],
  'calendar:outlook': ['Outlook Calendar', 'Outlook 日历'],
  'calendar:caldav': ['CalDAV', 'CalDAV'],
  'calendar:dida': ['Dida365 Calendar', '滴答清单日历'],
  'todo:reminders': ['Reminders', '提醒事项'],
  'todo:microsoft-todo': ['Microsoft To Do', 'Microsoft To Do'],
  'todo:google-tasks': ['Google Tasks', 'Google Tasks'],
  'todo:todoist': ['Todoist', 'Todoist'],
  'todo:dida': ['Dida365 Tasks', '滴答清单任务'],
};

export function providerName(provider: OnboardingProvider, locale: Locale): string {
  const [en, zh] = providerNames[provider];
  return locale === 'zh' ? zh : en;
}
