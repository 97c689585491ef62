import { describe, expect, it } from 'vitest';
import { chunkBytes, nextCompaction, type HistoryTurn } from './compaction';

const turn = (i: number, length: number, char = 'a'): HistoryTurn => ({
  role: i % 2 === 0 ? 'user' : 'assistant',
  text: char.repeat(length),
});

/** Runs the summary requests the way a turn does; each summary stands for its chunk in a few bytes. */
function compactAll(
  history: HistoryTurn[],
  step: (rest: HistoryTurn[], summary: string) => ReturnType<typeof nextCompaction>,
) {
  const chunks: HistoryTurn[][] = [];
  let rest = history;
  let summary = '';
  for (;;) {
    const next = step(rest, summary);
    if ('error' in next) return { error: next.error, chunks, rest };
    if (next.take === 0) return { chunks, rest, summary };
    chunks.push(rest.slice(0, next.take));
    rest = rest.slice(next.take);
    summary = `summary of ${chunks.length}`;
  }
}

describe('history compaction', () => {
  it('summarise a 30,000-character history for a command-line agent until 10,000 characters remain', () => {
    const history = Array.from({ length: 30 }, (_, i) => turn(i, 1000));
    const { chunks, rest } = compactAll(history, (h, s) => nextCompaction(h, s, { kind: 'characters' }));
    expect(rest.reduce((sum, t) => sum + t.text.length, 0)).toBe(10_000);
    expect(chunks.every((c) => c.reduce((sum, t) => sum + t.text.length, 0) <= 24_000)).toBe(true);
    expect(nextCompaction(history.slice(0, 24), '', { kind: 'characters' })).toEqual({ take: 0 });
    expect(nextCompaction([turn(0, 24_001)], '', { kind: 'characters' })).toEqual({ error: 'MESSAGE_TOO_LONG' });
  });

  it('keep every chunk within 2,800 bytes for an own-key window of 8,000 tokens, counting UTF-8', () => {
    const history = Array.from({ length: 40 }, (_, i) => turn(i, 150 + (i % 5) * 60, i % 3 === 0 ? '周' : 'a'));
    const budget = { kind: 'window', windowTokens: 8000, fixedBytes: 1200 } as const;
    const { chunks, rest } = compactAll(history, (h) => nextCompaction(h, '', budget));
    expect(chunks.length).toBeGreaterThan(1);
    for (const chunk of chunks) expect(chunkBytes(chunk)).toBeLessThanOrEqual(2800);
    expect(1200 + 2500 + new TextEncoder().encode(JSON.stringify(rest)).length).toBeLessThanOrEqual(6240);
  });

  it('refuse what no summary can help', () => {
    const budget = { kind: 'window', windowTokens: 8000, fixedBytes: 4000 } as const;
    expect(nextCompaction([], '', budget)).toEqual({ error: 'WINDOW_TOO_SMALL' });
    expect(nextCompaction([turn(0, 3000)], '', budget)).toEqual({ error: 'MESSAGE_TOO_LONG' });
    expect(nextCompaction([turn(0, 10)], '', { ...budget, fixedBytes: 100 })).toEqual({ take: 0 });
  });
});
