// The failure codes of model requests and the hosted-model account, as the
// person reads them. A failure that carries one of the codes anywhere in its
// text (the model clients wrap them, e.g. "504 AI_TIMEOUT") shows the code's
// text; any other failure shows as it came.
import { failureText } from '../workspace/failures';
import type { Locale } from '../shell/i18n';

const TEXTS: Record<string, [string, string]> = {
  AI_INVALID_REPLY: ['模型的回复无法读取，请重试。', "The model's reply couldn't be read. Try again."],
  AI_INCOMPLETE_REPLY: ['模型的回复不完整，请重试。', "The model's reply was incomplete. Try again."],
  AI_TIMEOUT: ['模型太久没有回复，请重试。', 'The model took too long to answer. Try again.'],
  AI_INVALID_REQUEST: ['这次请求无效，请重新发送。', 'The request was not valid. Send it again.'],
  AI_REQUEST_TOO_LARGE: [
    '这次请求太大，请缩短消息或开始新对话。',
    'The request is too large. Shorten the message or start a new chat.',
  ],
  CHATGPT_LOGIN_REQUIRED: ['请先在「模型与账号」中登录 ChatGPT。', 'Sign in to ChatGPT under Models & Accounts first.'],
  CHATGPT_NETWORK_ERROR: [
    '无法连接 ChatGPT，请检查网络后重试。',
    "Couldn't reach ChatGPT. Check the network and try again.",
  ],
  CHATGPT_PLAN_UNAVAILABLE: [
    '这个 ChatGPT 账号的套餐不能使用这个模型。',
    "This ChatGPT account's plan can't use this model.",
  ],
  CHATGPT_USAGE_LIMIT: [
    'ChatGPT 套餐的用量已用完，请稍后再试。',
    "The ChatGPT plan's usage limit is reached. Try again later.",
  ],
  CHATGPT_USAGE_UNAVAILABLE: [
    '暂时无法使用 ChatGPT 套餐，请稍后再试。',
    'The ChatGPT plan is unavailable right now. Try again later.',
  ],
  CHATGPT_SIGN_IN_CANCELLED: ['已取消 ChatGPT 登录。', 'ChatGPT sign-in was cancelled.'],
  CHATGPT_SIGN_IN_TIMEOUT: ['ChatGPT 登录超时，请重试。', 'ChatGPT sign-in timed out. Try again.'],
  DURABLE_ACCOUNT_CHANGED: ['账号已切换，请重新发送。', 'The account changed. Send the message again.'],
  // the hosted model of the signed-in account ("managed")
  AI_BUSY: [
    'Zarp 托管 AI 正在处理其他请求，请稍后再试。',
    'Zarp Managed AI is busy with other requests. Try again shortly.',
  ],
  AI_UNAVAILABLE: [
    'Zarp 托管 AI 暂时不可用，请稍后再试。',
    'Zarp Managed AI is unavailable right now. Try again later.',
  ],
  CLOUD_LOGIN_REQUIRED: [
    '请先登录 Zarp 账号，才能使用 Zarp 托管 AI。',
    'Sign in to your Zarp account to use Zarp Managed AI.',
  ],
  CLOUD_STALE_ACCOUNT: [
    '账号已切换，这次回复已停止。请重新发送。',
    'The account changed, so this reply stopped. Send it again.',
  ],
};

const CODE = new RegExp(`\\b(${Object.keys(TEXTS).join('|')})\\b`);

export function modelFailureText(error: unknown, locale: Locale): string {
  const text = failureText(error);
  const code = CODE.exec(text)?.[1];
  if (!code) return text;
  return TEXTS[code][locale === 'zh' ? 0 : 1];
}
