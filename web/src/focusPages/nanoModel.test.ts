import { describe, expect, it } from 'vitest';
import { isNanoCycleLine } from './nanoCycle';
import { nanoCycleDays } from './nanoModel';

describe('the nano-cycle tag rule', () => {
  it.each([
    ['Morning #nano-cycle', 0, true],
    ['Morning #微循环', 0, true],
    ['#nano-cycle then more', 0, true],
    ['Morning #nano-cycles', 0, false],
    ['Morning #微循环a', 0, false],
    ['Morning #nano-cycle', 1, false],
    ['Morning nano-cycle', 0, false],
  ])('%s at indent %d: %s', (text, indent, found) => {
    expect(isNanoCycleLine({ id: 'x', text, indent })).toBe(found);
  });

  it('lists the days with cycles, latest first, each with its parts', () => {
    const days = nanoCycleDays({
      '2026-03-01': [
        { id: 'a', text: 'Plan #nano-cycle', indent: 0 },
        { id: 'b', text: 'goal', indent: 1 },
        { id: 'c', text: 'other', indent: 0 },
      ],
      '2026-03-03': [{ id: 'd', text: 'Write #微循环', indent: 0 }],
      '2026-03-02': [{ id: 'e', text: 'nothing', indent: 0 }],
      broken: 'not a list',
    });
    expect(days.map((d) => d.date)).toEqual(['2026-03-03', '2026-03-01']);
    expect(days[1].cycles[0].parts.map((p) => p.id)).toEqual(['b']);
  });
});
