import { describe, expect, it } from 'vitest';
import type { UpdateState } from './state';
import { errorMessageKey, statusLine } from './texts';

const state = (s: Partial<UpdateState>): UpdateState => ({ phase: 'idle', dismissed: false, ...s });

describe('update texts', () => {
  it.each([
    [state({ phase: 'checking' }), true, 'Checking for updates…', '正在检查更新…'],
    [state({ phase: 'downloading' }), true, 'Downloading update…', '正在下载更新…'],
    [state({ phase: 'downloading', progress: 0 }), true, 'Downloading update… 0%', '正在下载更新… 0%'],
    [state({ phase: 'downloading', progress: 42 }), true, 'Downloading update… 42%', '正在下载更新… 42%'],
    [
      state({ phase: 'ready', version: '0.2.0' }),
      true,
      'Version 0.2.0 is ready to install.',
      '新版本 0.2.0 已准备好。',
    ],
    [state({ phase: 'installing' }), true, 'Saving your work and installing the update…', '正在保存内容并安装更新…'],
    [state({ phase: 'latest' }), true, 'You’re up to date.', '当前已是最新版本。'],
    [state({ phase: 'available', version: '0.2.0' }), true, 'Version 0.2.0 is available.', '发现新版本 0.2.0。'],
    [
      state({ phase: 'error', error: 'download' }),
      true,
      'The update could not be downloaded or verified. Please try again.',
      '更新包下载或验证失败，请重试。',
    ],
    [
      state({ phase: 'idle' }),
      true,
      'Checks at startup and every 4 hours, then asks whether to download a new version.',
      '启动时及每 4 小时检查一次，发现新版本后询问是否下载。',
    ],
    [state({ phase: 'idle' }), false, 'Check for updates to get a new version.', '点击检查更新以获取新版本。'],
  ])('status line %#', (s, automatic, en, zh) => {
    expect(statusLine(s, automatic, 'en')).toBe(en);
    expect(statusLine(s, automatic, 'zh')).toBe(zh);
  });

  it('maps each error to its text', () => {
    expect(errorMessageKey('busy')).toBe('update_busy');
    expect(errorMessageKey('save')).toBe('update_save_error');
    expect(errorMessageKey('download')).toBe('update_download_error');
    expect(errorMessageKey('install')).toBe('update_install_error');
    expect(errorMessageKey('restart')).toBe('update_install_error');
    expect(errorMessageKey('check')).toBe('update_check_error');
    expect(errorMessageKey(undefined)).toBe('update_check_error');
  });
});
