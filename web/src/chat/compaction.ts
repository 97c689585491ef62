// Keeps a chat's history within what the assistant can take: the oldest
// messages are summarised (through `agent_compact`, given here as
// `summarize`) until the rest fits. Command-line agents are measured in
// characters; the in-app agent with a known context window in UTF-8 bytes of
// what its request will carry.

export const COMPACTION_TEXTS = {
  messageTooLong: {
    zh: '有一条过长的历史消息，无法自动压缩，请缩短该消息后重试',
    en: 'A message in the history is too long to compact automatically. Shorten it and try again',
  },
  windowFull: {
    zh: '当前消息和日程已接近 BYOK 模型的上下文窗口，请缩短消息或增大模型窗口设置',
    en: "This message and schedule are close to the BYOK model's context window. Shorten the message or increase the model window setting",
  },
  chunkTooLarge: {
    zh: '有一条历史消息超过 BYOK 摘要请求预算，请缩短该消息或增大模型窗口设置',
    en: 'A history message exceeds the BYOK summary request budget. Shorten it or increase the model window setting',
  },
} as const;

export const CHARACTER_LIMIT = 24_000;
export const CHARACTER_TARGET = 10_000;
export const FIXED_OVERHEAD_BYTES = 2_500;

export interface HistoryMessage {
  id: string;
  role: 'user' | 'assistant';
  text: string;
}

export type CompactionBudget =
  | { kind: 'characters' }
  /** `fixedBytes`: the message and schedule context as the request carries them, without the summary. */
  | { kind: 'window'; tokens: number; fixedBytes: number };

export interface CompactionInput {
  history: readonly HistoryMessage[];
  summary: string;
  budget: CompactionBudget;
  summarize(chunk: HistoryMessage[], previousSummary: string): Promise<string>;
  locale?: 'zh' | 'en';
}

export interface CompactionResult {
  summary: string;
  /** The last message the summary covers, or null when nothing was summarised. */
  throughId: string | null;
  history: HistoryMessage[];
}

export class CompactionError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CompactionError';
  }
}

const encoder = new TextEncoder();
const bytes = (text: string) => encoder.encode(text).byteLength;
const characters = (text: string) => [...text].length;
const historyJson = (messages: readonly HistoryMessage[]) =>
  JSON.stringify(messages.map(({ role, text }) => ({ role, text })));

/**
 * The fixed part of an in-app request: summary aside, the message and the
 * schedule context without the libraries and plugin data (which the tools
 * read on demand), plus room for instructions and tool descriptions.
 */
export function inAppFixedBytes(message: string, scheduleContext: Record<string, unknown>): number {
  const { noteLibrary: _notes, taskLibrary: _tasks, pluginContext: _plugins, ...kept } = scheduleContext;
  void [_notes, _tasks, _plugins];
  return bytes(message) + bytes(JSON.stringify(kept)) + FIXED_OVERHEAD_BYTES;
}

export async function compactHistory(input: CompactionInput): Promise<CompactionResult> {
  const locale = input.locale ?? 'zh';
  const rest = [...input.history];
  let summary = input.summary;
  let throughId: string | null = null;
  const summarise = async (chunk: HistoryMessage[]) => {
    summary = await input.summarize(chunk, summary);
    throughId = chunk[chunk.length - 1].id;
  };

  if (input.budget.kind === 'characters') {
    const restChars = () => rest.reduce((sum, m) => sum + characters(m.text), 0);
    if (restChars() + characters(summary) <= CHARACTER_LIMIT) return { summary, throughId, history: rest };
    while (restChars() > CHARACTER_TARGET) {
      const chunk: HistoryMessage[] = [];
      let size = 0;
      while (rest.length > 0 && restChars() > CHARACTER_TARGET) {
        const next = characters(rest[0].text);
        if (next > CHARACTER_LIMIT) throw new CompactionError(COMPACTION_TEXTS.messageTooLong[locale]);
        if (size + next > CHARACTER_LIMIT) break;
        size += next;
        chunk.push(rest.shift() as HistoryMessage);
      }
      await summarise(chunk);
    }
    return { summary, throughId, history: rest };
  }

  const { tokens, fixedBytes } = input.budget;
  const limit = Math.floor(tokens * 0.78);
  const perCall = Math.max(1024, Math.floor(tokens * 0.35));
  const fits = () => fixedBytes + bytes(summary) + bytes(historyJson(rest)) <= limit;
  while (!fits()) {
    if (rest.length === 0) throw new CompactionError(COMPACTION_TEXTS.windowFull[locale]);
    const chunk: HistoryMessage[] = [];
    while (rest.length > 0) {
      if (bytes(historyJson([...chunk, rest[0]])) > perCall) {
        if (chunk.length === 0) throw new CompactionError(COMPACTION_TEXTS.chunkTooLarge[locale]);
        break;
      }
      chunk.push(rest.shift() as HistoryMessage);
      if (fits()) break;
    }
    await summarise(chunk);
  }
  return { summary, throughId, history: rest };
}
