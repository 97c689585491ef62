// Texts of the file relations page, in English and Chinese (its title and
// description are the plugin's own, in the plugin texts).
import { fixed, messageText, type Locale } from '../../shell/i18n';

export const fileRelationsMessages = {
  disabled: fixed(
    'The file relations plugin is disabled. Enable it in the plugin market.',
    '文件关系插件已停用，请在插件市场中启用。',
  ),
  global: fixed('Everything', '全部'),
  local: fixed('Current page', '当前页面'),
  page: fixed('Page', '页面'),
  empty: fixed('No notes, tasks or canvases are related yet.', '还没有相互关联的笔记、任务或画布。'),
  untitled: fixed('Untitled', '无标题'),
  legend_link: fixed('Links', '链接'),
  legend_parent: fixed('Task hierarchy', '任务层级'),
  legend_embed: fixed('Canvas embeds', '画布嵌入'),
};

export type FileRelationsMessageKey = keyof typeof fileRelationsMessages;

export function fileRelationsText(key: FileRelationsMessageKey, locale: Locale): string {
  return messageText(fileRelationsMessages[key], locale);
}
