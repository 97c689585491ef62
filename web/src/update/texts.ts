// The update flow's messages in English and Chinese, and which one a state shows.
import { fixed, messageText, type Locale, type Message } from '../shell/i18n';
import type { UpdateError, UpdateState } from './state';

type Vars = { version?: string; percent?: number };

export const updateMessages = {
  update_title: fixed('App updates', '应用更新'),
  update_checking: fixed('Checking for updates…', '正在检查更新…'),
  update_downloading: fixed('Downloading update…', '正在下载更新…'),
  update_progress: {
    en: (v) => `Downloading update… ${v.percent ?? 0}%`,
    zh: (v) => `正在下载更新… ${v.percent ?? 0}%`,
  },
  update_ready: {
    en: (v) => `Version ${v.version ?? ''} is ready to install.`,
    zh: (v) => `新版本 ${v.version ?? ''} 已准备好。`,
  },
  update_installing: fixed('Saving your work and installing the update…', '正在保存内容并安装更新…'),
  update_latest: fixed('You’re up to date.', '当前已是最新版本。'),
  update_available: {
    en: (v) => `Version ${v.version ?? ''} is available.`,
    zh: (v) => `发现新版本 ${v.version ?? ''}。`,
  },
  update_auto_description: fixed(
    'Checks at startup and every 4 hours, then asks whether to download a new version.',
    '启动时及每 4 小时检查一次，发现新版本后询问是否下载。',
  ),
  update_manual_description: fixed('Check for updates to get a new version.', '点击检查更新以获取新版本。'),
  update_busy: fixed(
    'An AI operation or calendar sync is still running. Try again when it finishes.',
    'AI 操作或日程同步尚未完成，请完成后再重启更新。',
  ),
  update_save_error: fixed(
    'Your changes could not be saved. The update has not been installed; please try again.',
    '内容保存失败，尚未安装更新，请重试。',
  ),
  update_download_error: fixed(
    'The update could not be downloaded or verified. Please try again.',
    '更新包下载或验证失败，请重试。',
  ),
  update_install_error: fixed('Could not finish the update. Please try again.', '更新未能完成，请重试。'),
  update_check_error: fixed('Could not check for updates. Please try again later.', '暂时无法检查更新，请稍后重试。'),
  update_check: fixed('Check for Updates', '检查更新'),
  update_download: fixed('Download Update', '下载更新'),
  update_restart: fixed('Restart to Update', '重启更新'),
  update_automatic: fixed('Automatically check for updates', '自动检查更新'),
  update_automatic_description: fixed(
    'Checks for new versions in the background and asks whether to download. Manual checks remain available when disabled; downloads already in progress continue.',
    '后台检查新版本，询问是否下载。关闭后可手动检查；已开始的下载会继续。',
  ),
  update_notes: fixed('Release Notes', '更新说明'),
  update_prompt_title: {
    en: (v) => `Version ${v.version ?? ''} Is Available`,
    zh: (v) => `发现新版本 ${v.version ?? ''}`,
  },
  update_prompt_description: fixed(
    'The download runs in the background. You’ll be asked to restart when it’s ready.',
    '下载在后台进行，完成后会提示你重启安装。',
  ),
  update_dont_remind: fixed('Don’t remind me again', '不再提醒'),
  update_manual_hint: fixed('You can download it later in Settings → About.', '之后可在「设置 → 关于」中手动下载。'),
  update_prompt_no: fixed('Not Now', '稍后'),
  update_prompt_yes: fixed('Download', '下载更新'),
  update_later: fixed('Later', '稍后'),
} satisfies Record<string, Message>;

export type UpdateMessageKey = keyof typeof updateMessages;

export function updateText(key: UpdateMessageKey, locale: Locale, vars: Vars = {}): string {
  return messageText(updateMessages[key], locale, vars);
}

export function errorMessageKey(error: UpdateError | undefined): UpdateMessageKey {
  switch (error) {
    case 'busy':
      return 'update_busy';
    case 'save':
      return 'update_save_error';
    case 'download':
      return 'update_download_error';
    case 'install':
    case 'restart':
      return 'update_install_error';
    default:
      return 'update_check_error';
  }
}

/** The status line of the About section and the progress panel. */
export function statusLine(state: UpdateState, automatic: boolean, locale: Locale): string {
  const vars = { version: state.version, percent: state.progress };
  switch (state.phase) {
    case 'checking':
      return updateText('update_checking', locale);
    case 'downloading':
      return updateText(state.progress === undefined ? 'update_downloading' : 'update_progress', locale, vars);
    case 'ready':
      return updateText('update_ready', locale, vars);
    case 'installing':
      return updateText('update_installing', locale);
    case 'latest':
      return updateText('update_latest', locale);
    case 'available':
      return updateText('update_available', locale, vars);
    case 'error':
      return updateText(errorMessageKey(state.error), locale);
    default:
      return updateText(automatic ? 'update_auto_description' : 'update_manual_description', locale);
  }
}
