// Texts of the notes area, in English and Chinese.
import { currentLocale, fixed, messageText, type MessageVars } from '../../shell/i18n';

export const notesMessages = {
  tab_daily: fixed('Daily Notes', '每日笔记'),
  tab_pages: fixed('All Pages', '全部页面'),
  tab_graph: fixed('Graph', '关系图'),
  connections: fixed('Connections…', '连接…'),
  new_page: fixed('New Page', '新页面'),
  search: fixed('Search notes', '搜索笔记'),
  search_none: fixed('Nothing found', '没有找到'),
  search_indexing: {
    en: (v: MessageVars) => `Indexing for search… ${v.indexed} of ${v.total}`,
    zh: (v: MessageVars) => `正在建立搜索索引… ${v.indexed} / ${v.total}`,
  },
  hide_daily: fixed('Hide daily notes', '隐藏每日笔记'),
  sort: fixed('Sort', '排序'),
  sort_manual: fixed('Manual', '手动'),
  sort_title: fixed('Title', '标题'),
  sort_links: fixed('Links', '链接数'),
  sort_backs: fixed('Backlinks', '反向链接'),
  sort_date: fixed('Date', '日期'),
  col_title: fixed('Title', '标题'),
  col_links: fixed('Links', '链接'),
  col_backs: fixed('Backlinks', '反链'),
  col_time: fixed('Updated', '更新'),
  items: { en: (v: MessageVars) => `${v.n} items`, zh: (v: MessageVars) => `${v.n} 个日程` },
  delete_selected: fixed('Delete', '删除'),
  select_all: fixed('Select all', '全选'),
  untitled: fixed('Untitled', '无标题'),
  back: fixed('Back', '返回'),
  copy_link: fixed('Copy Link', '复制链接'),
  title_placeholder: fixed('Title', '标题'),
  empty_line: fixed('Write something…', '写点什么…'),
  conflict: fixed(
    'This note changed on disk while you were editing it. Your text is kept here and was not written.',
    '这篇笔记在你编辑时已在磁盘上被修改。你的文字保留在这里，没有写入。',
  ),
  keep_mine: fixed('Keep Mine', '保留我的'),
  take_disk: fixed('Use Disk Version', '使用磁盘版本'),
  vault_pages: fixed('Vault', '库'),
  dialog_title: fixed('Note Connections', '笔记连接'),
  dialog_vault: fixed('Obsidian Vault', 'Obsidian 库'),
  dialog_apple: fixed('Apple Notes', 'Apple 备忘录'),
  vault_intro: fixed(
    'Connect a folder of Markdown notes. Notes are read when the vault opens and when you come back to the window; every edit is written back.',
    '连接一个 Markdown 笔记文件夹。打开库和回到窗口时读取改动，每次编辑都会写回文件。',
  ),
  vault_choose: fixed('Choose Vault Folder…', '选择库文件夹…'),
  vault_message: fixed('Choose the folder of your Obsidian vault', '请选择 Obsidian 库所在的文件夹'),
  vault_prompt: fixed('Connect', '连接'),
  vault_connected: fixed('Connected vaults', '已连接的库'),
  close: fixed('Close', '关闭'),
  graph_empty: fixed('No linked pages yet', '还没有互相链接的页面'),
  video_loading: {
    en: (v: MessageVars) => `Loading video… ${v.percent}%`,
    zh: (v: MessageVars) => `正在载入视频… ${v.percent}%`,
  },
};

export type NotesTextKey = keyof typeof notesMessages;

export function notesText(key: NotesTextKey, vars?: MessageVars): string {
  return messageText(notesMessages[key], currentLocale(), vars);
}
