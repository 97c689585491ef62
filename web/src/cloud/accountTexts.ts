import { fixed, messageText, type Locale, type MessageVars } from '../shell/i18n';
import type { SyncPhase } from './engine';

export const accountMessages = {
  account_title: fixed('Account', '账号'),
  account_unconfigured: fixed(
    'This build has no cloud service configured, so there is no account to sign in to. Your workspace stays on this device.',
    '此版本未配置云服务，无法登录账号。你的工作区只保存在这台设备上。',
  ),
  account_email: fixed('E-mail', '邮箱'),
  account_password: fixed('Password', '密码'),
  account_sign_in: fixed('Sign in', '登录'),
  account_sign_in_web: fixed('Sign in with the browser', '通过浏览器登录'),
  account_accounts: fixed('Accounts on this device', '这台设备上的账号'),
  account_local: fixed('This device only', '仅本设备'),
  account_active: fixed('Active', '当前'),
  account_switch: fixed('Switch', '切换'),
  account_sign_out: fixed('Sign out', '退出登录'),
  account_activate_title: fixed('Use this account on this device', '在这台设备上使用此账号'),
  account_import_local: fixed("Bring this device's workspace into the account", '把这台设备的工作区导入此账号'),
  account_activate: fixed('Activate', '启用'),
  account_active_logout: fixed(
    'Switch to another workspace before signing out of the active account.',
    '请先切换到其他工作区，再退出当前账号。',
  ),
  account_sync_status: fixed('Sync', '同步'),
  account_sync_details: fixed('Sync details', '同步详情'),
  account_pending: { en: (v: MessageVars) => `${v.count} waiting`, zh: (v: MessageVars) => `${v.count} 项待同步` },
  account_conflicts: { en: (v: MessageVars) => `${v.count} in conflict`, zh: (v: MessageVars) => `${v.count} 项冲突` },
  account_working: fixed('Working…', '处理中…'),
};

export const phaseMessages: Record<SyncPhase, { en: string; zh: string }> = {
  local: { en: 'This device only', zh: '仅本设备' },
  waiting: { en: 'Waiting', zh: '等待中' },
  syncing: { en: 'Syncing', zh: '同步中' },
  blocked: { en: 'Stopped', zh: '已停止' },
  ready: { en: 'Up to date', zh: '已同步' },
  conflict: { en: 'Conflicts', zh: '有冲突' },
  login: { en: 'Sign in again', zh: '需要重新登录' },
  offline: { en: 'Offline', zh: '离线' },
};

export const rowStateMessages = {
  conflict: { en: 'Conflict', zh: '冲突' },
  issue: { en: 'Problem', zh: '问题' },
  pending: { en: 'Waiting', zh: '待同步' },
  held: { en: 'Held', zh: '暂缓' },
  local: { en: 'This device', zh: '本设备' },
  synced: { en: 'Synced', zh: '已同步' },
} as const;

export type AccountMessageKey = keyof typeof accountMessages;

export const accountText = (key: AccountMessageKey, locale: Locale, vars: MessageVars = {}) =>
  messageText(accountMessages[key], locale, vars);
