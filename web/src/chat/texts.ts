// The chat's texts in both languages.
import { fixed, messageText, type Locale, type MessageVars } from '../shell/i18n';

export const chatMessages = {
  panel_title: fixed('AI Chat', 'AI 聊天'),
  panel_toggle: fixed('AI Chat', 'AI 聊天'),
  panel_close: fixed('Close', '关闭'),
  new_chat: fixed('New chat', '新对话'),
  input_placeholder: fixed('Ask about your schedule, tasks or notes…', '问问日程、任务或笔记…'),
  send: fixed('Send', '发送'),
  stop: fixed('Stop', '停止'),
  choose_first: fixed(
    'Choose an agent or custom endpoint under Models & Accounts in Settings first',
    '请先在设置的「模型与账号」中选择 Agent 或自定义接口',
  ),
  open_models: fixed('Open Models & Accounts', '打开「模型与账号」'),
  missing_thread: fixed("Couldn't find the current chat", '找不到当前对话'),
  stopped: fixed('Stopped', '已停止'),
  interrupted: fixed('The app stopped while this reply was running.', '应用在回复过程中关闭了。'),
  resume: fixed('Resume', '继续'),
  run_failed: fixed('Agent run failed', 'Agent 运行失败'),
  no_reply: fixed('No reply received', '没有收到回复'),
  image_type: fixed('Only PNG, JPEG, WebP, or GIF images are supported', '只支持 PNG、JPEG、WebP 或 GIF 图片'),
  image_too_large: fixed('Each image must be 5 MB or smaller', '单张图片不能超过 5 MB'),
  image_invalid: fixed(
    'Image data is invalid. Remove it and attach the image again.',
    '图片数据无效，请移除后重新添加。',
  ),
  image_owner_changed: fixed(
    'The image account, chat, or assistant changed. Attach the image again.',
    '图片所属的账号、聊天或助手已变化，请重新添加图片。',
  ),
  attach_image: fixed('Attach image', '添加图片'),
  remove_image: fixed('Remove image', '移除图片'),
  cursor_stream_closed: fixed(
    'Cursor connection dropped (WritableIterable is closed), so the reply may be incomplete. Try again; if it keeps happening, start a new chat.',
    'Cursor 连接中断（WritableIterable is closed），回复可能不完整。请重试；如果反复出现，可以新建对话。',
  ),
  cursor_tls_failed: fixed(
    "Cursor couldn't establish a secure connection to the model service, so the reply may be incomplete. Try again.",
    'Cursor 与模型服务建立加密连接失败，回复可能不完整。请重试。',
  ),
  thinking: fixed('Thinking', '思考过程'),
  working: fixed('Working…', '正在处理…'),
  step_denied: fixed("This tool call wasn't approved", '这次工具调用没有获得授权'),
  proposal_title: fixed('Suggested changes', '建议的改动'),
  proposal_new: fixed('New', '新建'),
  proposal_edit: fixed('Edit', '修改'),
  proposal_delete: fixed('Delete', '删除'),
  proposal_series_delete: fixed('Delete repeats', '删除重复'),
  proposal_workspace: fixed('Task, project or note changes', '任务、项目或笔记的改动'),
  confirm: fixed('Confirm', '确认'),
  discard: fixed('Discard', '放弃'),
  status_pending: fixed('Waiting for confirmation', '待确认'),
  status_accepted: fixed('Accepted', '已接受'),
  status_discarded: fixed('Cancelled', '已取消'),
  status_undone: fixed('Undone, no longer applied', '已撤销，不再生效'),
  status_unchanged: fixed('No changes were written.', '未写入任何改动。'),
  status_writing: fixed('Writing', '写入中'),
  undo: fixed('Undo', '撤销'),
  undoing: fixed('Undoing…', '正在撤销…'),
  approval_title: fixed('Approval needed', '需要授权'),
  approval_allow: fixed('Allow', '允许'),
  approval_reject: fixed('Reject', '拒绝'),
  usage: fixed('Usage', '用量'),
  block_pending: fixed('Drawing…', '正在生成…'),
  block_invalid: fixed("This interface couldn't be shown; here is its code:", '这个界面无法显示，下面是它的代码：'),
  busy_turn: fixed(
    "The AI assistant is busy with another turn; refresh once it's done",
    'AI 助手正在忙另一轮，等它做完再刷新',
  ),
  pick_external: fixed(
    'Pick an external assistant (Claude Code, Codex, …) in AI settings to refresh summaries',
    '要先在 AI 设置里选一个外部助手（Claude Code、Codex 等）才能刷新总结',
  ),
  steering_unavailable: fixed('Wait for the current reply to finish', '请等当前回复结束'),
  task_chat: fixed('Task chat', '任务对话'),
  threads: fixed('Chats', '对话'),
  proposal_check_PROPOSAL_TOO_LARGE: fixed(
    'This suggestion is too large to review at once.',
    '这个建议太大，无法一次确认。',
  ),
  proposal_check_REPEAT_INVALID: fixed(
    "The repeat rule of this suggestion can't be used.",
    '这个建议的重复规则无法使用。',
  ),
  proposal_check_PROPOSAL_TARGET_UNREAD: fixed(
    'The suggestion changes an item this chat did not read.',
    '建议改动了这轮没有读取的日程。',
  ),
  proposal_check_PROPOSAL_READONLY_TARGET: fixed(
    'The suggestion changes a calendar event that can only be edited in the calendar.',
    '建议改动的是只能在日历中修改的活动。',
  ),
  proposal_check_PROPOSAL_CONFLICT: fixed(
    'The suggestion conflicts with itself or with changes made meanwhile.',
    '建议与自身或期间的改动冲突。',
  ),
  proposal_check_EDIT_MISSING: fixed(
    'An item the suggestion changes was deleted meanwhile.',
    '建议改动的项目已在期间被删除。',
  ),
  proposal_check_DELETE_MISSING: fixed(
    'An event the suggestion deletes is already gone from its calendar.',
    '建议删除的日程已不在日历中。',
  ),
  proposal_check_CALENDAR_WRITE_UNAVAILABLE: fixed(
    'This suggestion changes calendar events, which can only be written from the main window.',
    '这条建议会修改日历中的日程，只能在主窗口中写入。',
  ),
  proposal_check_CALENDAR_WRITE_CANCELLED: fixed(
    'The calendar change was cancelled; nothing more was written.',
    '日历修改已取消，没有继续写入。',
  ),
  proposal_check_CLOUD_STALE_ACCOUNT: fixed(
    'The workspace changed after the suggestion was made. Generate a new suggestion.',
    '建议生成后工作区已切换，请重新生成建议。',
  ),
  proposal_check_UNDO_CONFLICT: fixed(
    'Items this suggestion changed were edited afterwards, so it was not undone.',
    '这条建议改动的内容之后又被修改过，没有撤销。',
  ),
  // the editors' own refusals while a draft holds what the suggestion would change
  proposal_check_CALENDAR_EDIT_IN_PROGRESS: fixed(
    'Calendar content is being edited. Finish or cancel editing before confirming or undoing.',
    '日程内容正在编辑，请完成或取消编辑后再确认或撤销。',
  ),
  proposal_check_TASK_EDIT_IN_PROGRESS: fixed(
    'Task content is being edited. Finish or cancel editing before confirming or undoing.',
    '任务内容正在编辑，请完成或取消编辑后再确认或撤销。',
  ),
};

export type ChatMessageKey = keyof typeof chatMessages;

export const chatText = (key: ChatMessageKey, locale: Locale, vars?: MessageVars) =>
  messageText(chatMessages[key], locale, vars);

/** The proposal check codes' texts; any other failure shows as it came. */
export function proposalFailureText(code: string, locale: Locale): string {
  const key = `proposal_check_${code}` as ChatMessageKey;
  return key in chatMessages ? chatText(key, locale) : code;
}
