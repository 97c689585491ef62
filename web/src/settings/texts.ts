import { fixed, messageText, type Locale } from '../shell/i18n';

export const settingsMessages = {
  settings_title: fixed('Settings', '设置'),
  settings_close: fixed('Close', '关闭'),
  settings_about: fixed('About', '关于'),
  settings_version: fixed('Version', '版本'),
  settings_new_badge: fixed('NEW', 'NEW'),
};

export type SettingsMessageKey = keyof typeof settingsMessages;

export const settingsText = (key: SettingsMessageKey, locale: Locale) => messageText(settingsMessages[key], locale);
