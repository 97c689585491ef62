// The texts of Settings → "Models & Accounts".
import { fixed, messageText, type Locale, type Message, type MessageVars } from '../shell/i18n';

const messages: Record<string, Message> = {
  title: fixed('Models & Accounts', '模型与账号'),
  assistant: fixed('Assistant in AI Chat', 'AI 聊天使用的助手'),
  assistant_none: fixed('None', '不使用'),
  not_installed: fixed('not installed', '未安装'),
  retry: fixed('Retry', '重试'),
  hosted_prefix: fixed('ChatGPT plan · ', 'ChatGPT 套餐 · '),
  approval: fixed('Approval of changes', '改动的审批'),
  approval_request: fixed('Ask every time', '每次询问'),
  approval_auto: fixed('Automatic for safe changes', '安全改动自动确认'),
  approval_full: fixed('Confirm everything automatically', '全部自动确认'),
  approval_request_hint: fixed(
    'Every suggested change waits for your confirmation.',
    '每个建议的改动都等你确认后才写入。',
  ),
  approval_auto_hint: fixed(
    'Local changes that delete nothing and leave note texts alone are written at once; the rest waits for you.',
    '只改本地日程、不删除、不改笔记正文的建议会立即写入，其余等你确认。',
  ),
  approval_full_hint: fixed('Every suggested change is written at once.', '所有建议的改动都会立即写入。'),
  own_key: fixed('Own API key', '自定义接口'),
  own_key_none: fixed('No API key saved.', '还没有保存 API Key。'),
  own_key_saved: {
    en: (v: MessageVars) =>
      `Saved: ${String(v.model)} at ${String(v.url)}. The key stays in this computer's encrypted credential store.`,
    zh: (v: MessageVars) => `已保存：${String(v.model)}（${String(v.url)}）。API Key 保存在本机的加密凭据中。`,
  },
  provider: fixed('Interface', '接口类型'),
  provider_openai: fixed('OpenAI-compatible', 'OpenAI 兼容'),
  base_url: fixed('Base URL (https)', '接口地址（https）'),
  model: fixed('Model', '模型'),
  model_default: fixed('Default', '默认'),
  api_key: fixed('API key', 'API Key'),
  context_window: fixed('Context window (tokens, optional)', '上下文窗口（token，可选）'),
  save: fixed('Save', '保存'),
  clear: fixed('Remove key', '删除 API Key'),
  hosted: fixed('ChatGPT account', 'ChatGPT 账号'),
  hosted_unavailable: fixed('ChatGPT sign-in is not enabled in this build', '这个版本没有启用 ChatGPT 登录'),
  hosted_signed_in: {
    en: (v: MessageVars) => `Signed in${v.email ? ` as ${String(v.email)}` : ''}.`,
    zh: (v: MessageVars) => `已登录${v.email ? `：${String(v.email)}` : ''}。`,
  },
  sign_in: fixed('Sign in with ChatGPT', '用 ChatGPT 登录'),
  sign_out: fixed('Sign out', '退出登录'),
  cancel: fixed('Cancel', '取消'),
  bridge: fixed('Claude Code usage', 'Claude Code 用量'),
  bridge_hint: fixed(
    "Lets Claude Code's status line report its usage limits to this app; your own status line keeps working.",
    '让 Claude Code 的状态栏把用量上报给本应用；你自己的状态栏照常工作。',
  ),
  bridge_enable: fixed('Report usage from the status line', '从状态栏上报用量'),
  bridge_chained: fixed('Your own status line runs after it.', '你原有的状态栏会接着运行。'),
  bridge_unavailable: fixed('Claude Code was not found.', '没有找到 Claude Code。'),
};

export function modelsText(key: string, locale: Locale, vars?: MessageVars): string {
  const message = messages[key];
  return message ? messageText(message, locale, vars) : key;
}
