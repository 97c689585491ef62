import { describe, expect, it } from 'vitest';
import { SequenceGate } from './sequenceGate';

describe('SequenceGate', () => {
  it.each([
    ['1 then 0', [1, 0], 0, [0, 1]],
    ['2, 0, 1', [2, 0, 1], 0, [0, 1, 2]],
    ['a repeated number', [0, 0, 1, 1], 0, [0, 1]],
    ['numbers below the cursor', [0, 1, 2], 2, [2]],
    ['a gap that never fills', [0, 2, 3], 0, [0]],
  ])('%s', (_name, pushed, start, expected) => {
    const taken: number[] = [];
    const gate = new SequenceGate<string>((_item, sequence) => taken.push(sequence), start);
    for (const sequence of pushed) gate.push(sequence, `p${sequence}`);
    expect(taken).toEqual(expected);
    expect(gate.cursor).toBe(expected.length ? expected[expected.length - 1] + 1 : start);
  });

  it('hands on the item that came first for a number', () => {
    const items: string[] = [];
    const gate = new SequenceGate<string>((item) => items.push(item));
    gate.push(1, 'first');
    gate.push(1, 'second');
    gate.push(0, 'zero');
    expect(items).toEqual(['zero', 'first']);
  });
});
