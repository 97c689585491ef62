// How much of a thread's history a turn summarises before it runs: nothing
// while the history fits the assistant's budget, else the oldest messages, a
// chunk per summary request, until the rest fits. Command-line agents count
// characters; the in-app agent with a known context window counts bytes.

export interface HistoryTurn {
  role: 'user' | 'assistant';
  text: string;
}

export type CompactionBudget =
  | { kind: 'characters' }
  /** `fixedBytes`: the message, summary and schedule context the turn sends besides the history. */
  | { kind: 'window'; windowTokens: number; fixedBytes: number };

export type CompactionStep = { take: number } | { error: 'MESSAGE_TOO_LONG' | 'WINDOW_TOO_SMALL' };

const CHAR_LIMIT = 24_000;
const CHAR_KEEP = 10_000;
export const FIXED_OVERHEAD_BYTES = 2500;

const chars = (text: string) => Array.from(text).length;
const bytes = (text: string) => new TextEncoder().encode(text).length;
const jsonBytes = (history: readonly HistoryTurn[]) => bytes(JSON.stringify(history));

function byCharacters(history: readonly HistoryTurn[], summary: string): CompactionStep {
  const lengths = history.map((turn) => chars(turn.text));
  let rest = lengths.reduce((a, b) => a + b, 0);
  if (rest + chars(summary) <= CHAR_LIMIT) return { take: 0 };
  let take = 0;
  let chunk = 0;
  while (take < lengths.length && rest > CHAR_KEEP) {
    if (lengths[take] > CHAR_LIMIT) return { error: 'MESSAGE_TOO_LONG' };
    if (chunk + lengths[take] > CHAR_LIMIT) break;
    chunk += lengths[take];
    rest -= lengths[take];
    take += 1;
  }
  return { take };
}

function byWindow(history: readonly HistoryTurn[], window: number, fixed: number): CompactionStep {
  const limit = Math.floor(window * 0.78);
  if (fixed + jsonBytes(history) <= limit) return { take: 0 };
  if (history.length === 0) return { error: 'WINDOW_TOO_SMALL' };
  const perCall = Math.max(1024, Math.floor(window * 0.35));
  let take = 0;
  let chunk = 0;
  while (take < history.length) {
    const cost = jsonBytes([history[take]]);
    if (cost > perCall) return take === 0 ? { error: 'MESSAGE_TOO_LONG' } : { take };
    if (chunk + cost > perCall) break;
    chunk += cost;
    take += 1;
    if (fixed + jsonBytes(history.slice(take)) <= limit) break;
  }
  return { take };
}

/** The number of oldest messages the next summary request takes (0: the history fits), or why it cannot. */
export function nextCompaction(
  history: readonly HistoryTurn[],
  summary: string,
  budget: CompactionBudget,
): CompactionStep {
  return budget.kind === 'characters'
    ? byCharacters(history, summary)
    : byWindow(history, budget.windowTokens, budget.fixedBytes + FIXED_OVERHEAD_BYTES);
}

/** The bytes a summary request's chunk costs, as the budget counts them. */
export const chunkBytes = (chunk: readonly HistoryTurn[]) => chunk.reduce((sum, turn) => sum + jsonBytes([turn]), 0);
