// Links that leave the program: the core checks each one and hands it to the
// desktop's browser; a browser build opens it in a new tab.
import { invoke, isDesktopShell } from '../ipc';

/** Apple Account pages of the iCloud sign-in guide and the Dida365 subscription guide. */
export const ACCOUNT_PAGES = {
  appleAccount: 'https://account.apple.com/',
  appleAppPasswords: 'https://account.apple.com/account/manage/section/security',
  didaSubscriptionGuide: 'https://help.dida365.com/',
} as const;

/**
 * A guide page of the program itself (the Dida365 subscription guide): the shell's own opener, whose scope admits
 * https pages. Links out of calendar data never take this road; they go through `openExternal`.
 */
export async function openGuidePage(url: string): Promise<void> {
  if (!isDesktopShell()) {
    window.open(url, '_blank', 'noopener,noreferrer');
    return;
  }
  await invoke<null>('plugin:opener|open_url', { url }, { capability: 'opener' });
}

export async function openExternal(url: string): Promise<void> {
  if (!isDesktopShell()) {
    window.open(url, '_blank', 'noopener,noreferrer');
    return;
  }
  await invoke<null>('open_external', { url });
}
