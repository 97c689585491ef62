// The failures of a time block's calendar write, as codes the code decides on
// and the texts the person reads.
import { currentLocale, fixed, messageText, type Locale, type Message, type MessageVars } from '../../shell/i18n';

export const WRITE_ERROR_CODES = [
  'WORK_ERROR_PROPOSAL_APPLYING',
  'WORK_ERROR_INCOMPLETE_SOURCE',
  'WORK_ERROR_INVALID_TITLE_TIME',
  'WORK_ERROR_CALENDAR_READONLY',
  'WORK_ERROR_BLOCK_MISSING',
  'AI_ERROR_RETRY_SOURCE_CHANGED',
  'WORK_ERROR_SWITCH_PENDING',
  'WORK_ERROR_SOURCE_READONLY',
  'WORK_ERROR_SAVE_TARGET_CHANGED',
  'SHELL_ERROR_NOT_SYNCED',
  'AI_ERROR_PROPOSAL_CONFLICT',
] as const;
export type WriteErrorCode = (typeof WRITE_ERROR_CODES)[number];

export const POLICY_CODES = ['account_changed', 'connection_changed', 'readonly'] as const;
export type PolicyCode = (typeof POLICY_CODES)[number];

const t = (en: (v: MessageVars) => string, zh: (v: MessageVars) => string): Message => ({ en, zh });

const WRITE_TEXTS: Record<WriteErrorCode, Message> = {
  WORK_ERROR_PROPOSAL_APPLYING: fixed(
    'This suggestion is being applied. Edit it once it finishes.',
    '这条建议正在写入，请完成后再编辑。',
  ),
  WORK_ERROR_INCOMPLETE_SOURCE: fixed('Choose a complete calendar source.', '请选择完整的日历来源。'),
  WORK_ERROR_INVALID_TITLE_TIME: fixed('Enter a valid title and time.', '请填写有效的标题和时间。'),
  WORK_ERROR_CALENDAR_READONLY: fixed(
    "This calendar can't be written to right now. Check the connection permissions.",
    '这个日历当前不可写入，请检查连接权限。',
  ),
  WORK_ERROR_BLOCK_MISSING: fixed("Couldn't find this event. Refresh and try again.", '找不到这个日程，请刷新后重试。'),
  AI_ERROR_RETRY_SOURCE_CHANGED: fixed(
    'This suggestion has already attempted an external write. Retry with the original calendar or undo it in operation history before changing calendars',
    '这批建议已尝试写入，请先在原日历重试或通过操作历史撤销，再更换日历来源',
  ),
  WORK_ERROR_SWITCH_PENDING: fixed(
    "The event is still saving or a previous calendar switch hasn't finished. Wait for it to finish before switching calendars.",
    '日程正在保存或上次切换尚未完成，请保存完成后再切换日历。',
  ),
  WORK_ERROR_SOURCE_READONLY: fixed(
    "The original calendar can't be written to, so the event can't be moved. Check the connection permissions.",
    '原日历当前不可写入，无法移走日程，请检查连接权限。',
  ),
  WORK_ERROR_SAVE_TARGET_CHANGED: fixed(
    'The event source or association changed while saving. Review the current event and try again.',
    '日程的来源或关联已在保存期间变化，请检查当前日程后重试。',
  ),
  SHELL_ERROR_NOT_SYNCED: fixed(
    "This event hasn't finished syncing. Save it and try again.",
    '日程尚未完成同步，请保存后重试',
  ),
  AI_ERROR_PROPOSAL_CONFLICT: t(
    (v) =>
      `“${v.title}” changed after the suggestion was generated. Generate a new suggestion to preserve the latest changes.`,
    (v) => `“${v.title}”在建议生成后已被修改。请重新生成建议，避免覆盖最新内容。`,
  ),
};

const POLICY_TEXTS: Record<PolicyCode, Message> = {
  account_changed: fixed(
    'The calendar account changed. Reconnect the original account before writing or undoing.',
    '日历账户已变化，请连接原账户后再写入或撤销。',
  ),
  connection_changed: fixed(
    'The calendar connection has changed. Refresh the calendar and confirm a new suggestion',
    '日历连接已变化，请刷新日历并重新确认建议',
  ),
  readonly: fixed(
    "This event can't be written back to the external calendar right now",
    '这个日程目前无法写回外部日历',
  ),
};

export const BLOCK_WRITE_TEXTS = {
  scope_this_only: fixed(
    'Moving between calendars currently supports only “This event”.',
    '切换日历目前仅支持“此活动”范围',
  ),
  multi_day_move: fixed(
    'An event over several days cannot move to another calendar here: a time block holds one day, so the move would cut it short.',
    '跨越多天的日程不能在这里移到其他日历：时间块只能容纳一天，移动会截短日程。',
  ),
  content_changed: fixed(
    "The event's content changed before the remote write. Review the current event, then generate a new suggestion.",
    '日程内容已在远端写入前变化，请检查当前日程后重新生成建议。',
  ),
  source_label: fixed('Calendar', '日历'),
  source_local: fixed('Local', '本地'),
  source_pending: fixed('Saving to the calendar…', '正在写入日历…'),
  retry_now: fixed('Retry writing to the calendar', '重新写入日历'),
} satisfies Record<string, Message>;

export function blockWriteText(key: keyof typeof BLOCK_WRITE_TEXTS, locale: Locale = currentLocale()): string {
  return messageText(BLOCK_WRITE_TEXTS[key], locale);
}

/** A refused or failed block write; `title` names the changed item of a conflict. */
export class TaskCalendarWriteError extends Error {
  constructor(
    readonly code: WriteErrorCode,
    readonly title?: string,
  ) {
    super(code);
    this.name = 'TaskCalendarWriteError';
  }
}

/** A connection check that refused: the block's account or the connection changed, or it cannot write. */
export class CalendarPolicyError extends Error {
  constructor(readonly code: PolicyCode) {
    super(code);
    this.name = 'CalendarPolicyError';
  }
}

export function writeErrorText(code: WriteErrorCode, vars: MessageVars = {}, locale: Locale = currentLocale()): string {
  return messageText(WRITE_TEXTS[code], locale, vars);
}

export function policyText(code: PolicyCode, locale: Locale = currentLocale()): string {
  return messageText(POLICY_TEXTS[code], locale);
}

/** The text of a block write failure; null for failures of other kinds. */
export function blockFailureText(error: unknown, locale: Locale = currentLocale()): string | null {
  if (error instanceof TaskCalendarWriteError) return writeErrorText(error.code, { title: error.title ?? '' }, locale);
  if (error instanceof CalendarPolicyError) return policyText(error.code, locale);
  return null;
}
