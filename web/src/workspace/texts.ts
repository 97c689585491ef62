// The workspace's own texts in English and Chinese.
export type Locale = 'en' | 'zh';

const messages = {
  content_conflict_title: { en: 'Workspace changed elsewhere', zh: '工作区已在别处更改' },
  content_conflict_body: {
    en: 'Your changes and the saved workspace no longer match. Reload the saved workspace and merge your changes?',
    zh: '你的更改与已保存的工作区不一致。要重新载入已保存的工作区并合并你的更改吗？',
  },
  account_conflict_title: { en: 'Account changed', zh: '账户已切换' },
  account_conflict_body: {
    en: 'The workspace now belongs to another account. Reload it to continue.',
    zh: '工作区已属于另一个账户。请重新载入后继续。',
  },
  prompt_reload: { en: 'Reload', zh: '重新载入' },
  prompt_later: { en: 'Later', zh: '稍后' },
  notice_save_failed: { en: 'Could not save the workspace:', zh: '工作区保存失败：' },
  notice_close: { en: 'Close', zh: '关闭' },
  day_blocks_title: { en: 'Today’s blocks', zh: '今日时间块' },
  day_blocks_empty: { en: 'No blocks today.', zh: '今天还没有时间块。' },
  day_blocks_loading: { en: 'Loading…', zh: '正在载入…' },
  block_title_placeholder: { en: 'New block title', zh: '新时间块标题' },
  block_add: { en: 'Add block', zh: '添加时间块' },
  block_rename: { en: 'Rename', zh: '重命名' },
  block_save: { en: 'Save', zh: '保存' },
  block_cancel: { en: 'Cancel', zh: '取消' },
} as const;

export type WorkspaceTextKey = keyof typeof messages;

export function workspaceText(key: WorkspaceTextKey, locale: Locale): string {
  return messages[key][locale];
}

/** Chinese when the page's first language is Chinese, else English. */
export function pageLocale(): Locale {
  const language = typeof navigator === 'undefined' ? '' : navigator.languages?.[0] ?? navigator.language ?? '';
  return language.toLowerCase().startsWith('zh') ? 'zh' : 'en';
}
