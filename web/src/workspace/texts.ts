// The workspace's own texts in English and Chinese.
import { currentLocale, fixed, messageText, type Locale } from '../shell/i18n';

const messages = {
  content_conflict_title: fixed('Workspace changed elsewhere', '工作区已在别处更改'),
  content_conflict_body: fixed(
    'Your changes and the saved workspace no longer match. Reload the saved workspace and merge your changes?',
    '你的更改与已保存的工作区不一致。要重新载入已保存的工作区并合并你的更改吗？',
  ),
  account_conflict_title: fixed('Account changed', '账户已切换'),
  account_conflict_body: fixed(
    'The workspace now belongs to another account. Reload it to continue.',
    '工作区已属于另一个账户。请重新载入后继续。',
  ),
  prompt_reload: fixed('Reload', '重新载入'),
  prompt_later: fixed('Later', '稍后'),
  notice_storage_failed: fixed('The workspace could not be loaded or saved:', '工作区无法载入或保存：'),
  notice_close: fixed('Close', '关闭'),
  day_blocks_title: fixed('Today’s blocks', '今日时间块'),
  day_blocks_empty: fixed('No blocks today.', '今天还没有时间块。'),
  day_blocks_loading: fixed('Loading…', '正在载入…'),
  block_title_placeholder: fixed('New block title', '新时间块标题'),
  block_add: fixed('Add block', '添加时间块'),
  block_rename: fixed('Rename', '重命名'),
  block_save: fixed('Save', '保存'),
  block_cancel: fixed('Cancel', '取消'),
} as const;

export type WorkspaceTextKey = keyof typeof messages;

export function workspaceText(key: WorkspaceTextKey, locale: Locale = currentLocale()): string {
  return messageText(messages[key], locale);
}
