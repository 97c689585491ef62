import { describe, expect, it } from 'vitest';
import { modelFailureText } from './modelFailures';

describe('model failures', () => {
  it.each([
    ['CHATGPT_LOGIN_REQUIRED', 'zh', '请先在「模型与账号」中登录 ChatGPT。'],
    [new Error('429 CHATGPT_USAGE_LIMIT'), 'en', "The ChatGPT plan's usage limit is reached. Try again later."],
    ['API 配置已变化，请重新发送消息', 'zh', 'API 配置已变化，请重新发送消息'],
    [{ code: 'x' }, 'en', '{"code":"x"}'],
    ['NOT_AI_TIMEOUTX', 'en', 'NOT_AI_TIMEOUTX'],
  ] as const)('%o reads as its text', (error, locale, text) => {
    expect(modelFailureText(error, locale)).toBe(text);
  });
});
