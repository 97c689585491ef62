import { describe, expect, it } from 'vitest';
import { COMPACTION_TEXTS, compactHistory, inAppFixedBytes, type HistoryMessage } from './compaction';

const history = (count: number, text: (i: number) => string): HistoryMessage[] =>
  Array.from({ length: count }, (_, i) => ({ id: `m${i}`, role: i % 2 ? 'assistant' : 'user', text: text(i) }));

const bytes = (value: unknown) => new TextEncoder().encode(JSON.stringify(value)).byteLength;

function recorder(summaryText = 'S') {
  const chunks: HistoryMessage[][] = [];
  return {
    chunks,
    summarize: async (chunk: HistoryMessage[]) => {
      chunks.push(chunk);
      return summaryText;
    },
  };
}

describe('compacting a chat history', () => {
  it('keeps a BYOK window of 8,000 tokens: every chunk within 2,800 bytes, the rest within 78%', async () => {
    // Chinese text: three bytes a character, so characters alone would misjudge.
    const long = history(24, (i) => `第${i}条：${'安排会议'.repeat(40)}`);
    const fixedBytes = inAppFixedBytes('明天下午两点安排一小时写周报', { today: '2026-12-17', items: [] });
    const run = recorder('摘要');
    const result = await compactHistory({
      history: long,
      summary: '',
      budget: { kind: 'window', tokens: 8000, fixedBytes },
      summarize: run.summarize,
    });

    expect(run.chunks.length).toBeGreaterThan(1);
    for (const chunk of run.chunks) {
      expect(bytes(chunk.map(({ role, text }) => ({ role, text })))).toBeLessThanOrEqual(2800);
    }
    const rest = result.history.map(({ role, text }) => ({ role, text }));
    expect(fixedBytes + new TextEncoder().encode(result.summary).byteLength + bytes(rest)).toBeLessThanOrEqual(6240);
    // Summarised oldest first, with nothing lost or repeated.
    expect([...run.chunks.flat(), ...result.history].map((m) => m.id)).toEqual(long.map((m) => m.id));
    expect(result.throughId).toBe(run.chunks.at(-1)!.at(-1)!.id);
  });

  it('leaves a fitting history alone and refuses what cannot fit', async () => {
    const run = recorder();
    const small = history(2, () => 'hi');
    expect(
      await compactHistory({
        history: small,
        summary: '',
        budget: { kind: 'window', tokens: 8000, fixedBytes: 3000 },
        summarize: run.summarize,
      }),
    ).toEqual({
      summary: '',
      throughId: null,
      history: small,
    });
    expect(run.chunks).toEqual([]);

    await expect(
      compactHistory({
        history: [],
        summary: '',
        budget: { kind: 'window', tokens: 8000, fixedBytes: 7000 },
        summarize: run.summarize,
      }),
    ).rejects.toThrow(COMPACTION_TEXTS.windowFull.zh);
    await expect(
      compactHistory({
        history: history(2, () => 'x'.repeat(3000)),
        summary: '',
        budget: { kind: 'window', tokens: 8000, fixedBytes: 3000 },
        summarize: run.summarize,
        locale: 'en',
      }),
    ).rejects.toThrow(COMPACTION_TEXTS.chunkTooLarge.en);
  });

  it('summarises a 30,000-character history for a command-line agent until at most 10,000 characters remain', async () => {
    const long = history(30, () => '字'.repeat(1000));
    const run = recorder();
    const result = await compactHistory({
      history: long,
      summary: '',
      budget: { kind: 'characters' },
      summarize: run.summarize,
    });
    expect(result.history.reduce((sum, m) => sum + m.text.length, 0)).toBe(10000);
    expect(run.chunks.map((chunk) => chunk.length)).toEqual([20]);

    const atLimit = history(24, () => 'a'.repeat(1000));
    expect(
      (
        await compactHistory({
          history: atLimit,
          summary: '',
          budget: { kind: 'characters' },
          summarize: run.summarize,
        })
      ).throughId,
    ).toBeNull();

    await expect(
      compactHistory({
        history: [...history(1, () => 'a'.repeat(24001)), ...atLimit],
        summary: '',
        budget: { kind: 'characters' },
        summarize: run.summarize,
      }),
    ).rejects.toThrow(COMPACTION_TEXTS.messageTooLong.zh);
  });

  it('splits a command-line summary into calls of at most 24,000 characters', async () => {
    const long = history(60, () => 'b'.repeat(1000));
    const run = recorder();
    await compactHistory({ history: long, summary: '', budget: { kind: 'characters' }, summarize: run.summarize });
    expect(run.chunks.map((chunk) => chunk.length)).toEqual([24, 24, 2]);
  });
});
