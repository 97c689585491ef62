import { describe, expect, it } from 'vitest';
import type { DailyLine } from '../workspace/dailyNotes';
import { appendNanoBlock, nanoLines, newNanoBlock, readNanoCycle, writeNanoCycle, type NanoNode } from './nanoCycle';

const line = (id: string, text: string, indent = 0, more: Partial<DailyLine> = {}): DailyLine => ({
  id,
  text,
  indent,
  ...more,
});

const texts = (lines: readonly DailyLine[]) => lines.map((l) => `${'  '.repeat(l.indent)}${l.text}`);

describe('a new nano-cycle block', () => {
  it('starts at the given minute with the fixed defaults and a fresh id each time', () => {
    const a = newNanoBlock(540);
    expect(a).toMatchObject({
      kind: 'nano',
      title: '',
      startMin: 540,
      lengthMin: 30,
      energy: 2,
      elan: 2,
      goal: 'NA',
      stage: 'plan',
      plan: { confusion: '', goal: '', complete: '', start: '', distract: '' },
      work: '',
      review: '',
    });
    expect(newNanoBlock(540).id).not.toBe(a.id);
  });

  it.each([
    [
      'en',
      [
        'Nano cycle #nano-cycle',
        '  09:00–09:30 · Plan · Energy 2 · Elan 2 · Goal NA',
        '  Plan',
        '    Unclear:',
        '    Goal:',
        '    Done when:',
        '    First step:',
        '    Distractions:',
        '  Work',
        '  Review',
      ],
    ],
    [
      'zh',
      [
        '微循环 #微循环',
        '  09:00–09:30 · 计划 · 精力 2 · 干劲 2 · 目标 NA',
        '  计划',
        '    困惑：',
        '    目标：',
        '    完成标准：',
        '    第一步：',
        '    干扰：',
        '  执行',
        '  复盘',
      ],
    ],
  ] as const)('is appended in %s after the day’s lines and reads back as the same cycle', (locale, expected) => {
    const day = [line('x', 'breakfast'), line('y', 'eggs', 1)];
    const node = newNanoBlock(540, 'n1');
    const lines = appendNanoBlock(day, node, locale);
    expect(lines.slice(0, 2)).toEqual(day);
    expect(texts(lines.slice(2))).toEqual(expected);
    expect(new Set(lines.map((l) => l.id)).size).toBe(lines.length);
    expect(readNanoCycle(lines, 'n1')).toMatchObject({ node, locale, from: 2, to: lines.length });
  });
});

describe('reading a cycle from the lines', () => {
  const full: NanoNode = {
    ...newNanoBlock(600, 'r'),
    title: 'Draft intro',
    lengthMin: 45,
    energy: 3,
    elan: 1,
    goal: '2',
    stage: 'review',
    plan: { confusion: 'tone', goal: 'one page', complete: 'sent', start: 'outline', distract: 'mail' },
    work: 'wrote it\nrewrote it',
    review: 'too long',
  };

  it.each([
    ['a full cycle in English', nanoLines(full, 'en'), full],
    ['a full cycle in Chinese', nanoLines(full, 'zh'), full],
    ['a bare hand-written root', [line('r', 'Morning #nano-cycle')], { ...newNanoBlock(540, 'r'), title: 'Morning' }],
    [
      'the tag in the middle, a plain hyphen, labels of the other language',
      [
        line('r', '#nano-cycle then more'),
        line('t', '22:30-00:15 · 复盘 · 精力 3 · Goal 1', 1),
        line('p', '计划', 1),
        line('g', 'Goal: ship', 2),
      ],
      {
        ...newNanoBlock(540, 'r'),
        title: 'then more',
        startMin: 1350,
        lengthMin: 105,
        stage: 'review',
        energy: 3,
        goal: '1',
        plan: { ...newNanoBlock(0).plan, goal: 'ship' },
      },
    ],
    [
      'out-of-range ratings keep their defaults',
      [line('r', 'x #nano-cycle'), line('t', '09:00–09:30 · Energy 7 · Elan 0 · Goal 9', 1)],
      { ...newNanoBlock(540, 'r'), title: 'x' },
    ],
    ['the template word alone is no title', [line('r', '微循环 #微循环')], newNanoBlock(540, 'r')],
  ])('%s', (_, lines, node) => {
    expect(readNanoCycle(lines, 'r')?.node).toEqual(node);
  });

  it.each([
    ['a line that is no cycle root', [line('r', 'Morning #nano-cycles')]],
    ['a tagged line that is not at the top level', [line('r', 'Morning #nano-cycle', 1)]],
    ['a root that is gone', [line('other', 'Morning #nano-cycle')]],
  ])('finds nothing for %s', (_, lines) => {
    expect(readNanoCycle(lines, 'r')).toBeUndefined();
  });

  it('ends the cycle at the next top-level line and keeps lines it does not understand', () => {
    const lines = [
      line('r', 'A #nano-cycle'),
      line('note', 'remember the dentist', 1),
      line('w', 'Work', 1),
      line('w1', 'did a thing', 2, { todo: true }),
      line('odd', 'something else', 1),
      line('odd1', 'its child', 2),
      line('next', 'B #nano-cycle'),
    ];
    const cycle = readNanoCycle(lines, 'r');
    expect(cycle?.to).toBe(6);
    expect(cycle?.node.work).toBe('did a thing');
    expect(cycle?.extras.top.map((l) => l.id)).toEqual(['note']);
    expect(cycle?.extras.end.map((l) => l.id)).toEqual(['odd', 'odd1']);
  });
});

describe('editing a cycle', () => {
  const day = () => [
    line('before', 'breakfast'),
    ...nanoLines({ ...newNanoBlock(540, 'n'), title: 'Essay', work: 'first\nsecond' }, 'en'),
    line('after', 'lunch'),
    line('after1', 'soup', 1),
  ];

  it.each<[string, (n: NanoNode) => NanoNode, string[]]>([
    ['the title', (n) => ({ ...n, title: 'Letter' }), ['n']],
    ['the title emptied shows the template word', (n) => ({ ...n, title: '' }), ['n']],
    ['the start', (n) => ({ ...n, startMin: 615 }), ['n.time']],
    ['the stage', (n) => ({ ...n, stage: 'work' }), ['n.time']],
    ['a rating', (n) => ({ ...n, goal: '3' }), ['n.time']],
    ['a plan field', (n) => ({ ...n, plan: { ...n.plan, start: 'open the file' } }), ['n.plan.start']],
    ['the review', (n) => ({ ...n, review: 'went well' }), ['n.review.1']],
    ['one work line', (n) => ({ ...n, work: 'first\nsecond!' }), ['n.work.2']],
  ])('%s rewrites only its own line', (_, change, changed) => {
    const before = day();
    const after = writeNanoCycle(before, 'n', change(readNanoCycle(before, 'n')!.node));
    const differing = after.filter((l) => !before.some((b) => b.id === l.id && b.text === l.text)).map((l) => l.id);
    expect(differing).toEqual(changed);
    expect(readNanoCycle(after, 'n')?.node).toEqual(change(readNanoCycle(before, 'n')!.node));
  });

  it.each<[string, (n: NanoNode) => NanoNode, string[]]>([
    [
      'renders the time line',
      (n) => ({ ...n, startMin: 1425, lengthMin: 30, stage: 'work' }),
      ['  23:45–00:15 · Work · Energy 2 · Elan 2 · Goal NA'],
    ],
    ['clears the work body', (n) => ({ ...n, work: '' }), ['  Work', '  Review']],
    ['grows the work body', (n) => ({ ...n, work: 'first\nsecond\nthird' }), ['    third']],
    ['shows the template word for no title', (n) => ({ ...n, title: '' }), ['Nano cycle #nano-cycle']],
  ])('%s', (_, change, expected) => {
    const before = day();
    const after = texts(writeNanoCycle(before, 'n', change(readNanoCycle(before, 'n')!.node)));
    for (const text of expected) expect(after).toContain(text);
    const body = after.slice(after.indexOf('  Work') + 1, after.indexOf('  Review'));
    expect(body.every((t) => t.startsWith('    '))).toBe(true);
  });

  it('leaves the lines around the cycle and the lines it does not understand where they were', () => {
    const lines = [
      line('a', 'A #nano-cycle'),
      line('note', 'remember', 1),
      line('w', 'Work', 1),
      line('w1', 'one', 2, { links: [{ start: 0, end: 3, targetId: 't' }] }),
      line('w2', 'two', 2),
      line('odd', 'other', 1),
      line('b', 'B #nano-cycle'),
      line('b1', 'keep me', 1),
    ];
    const node = readNanoCycle(lines, 'a')!.node;
    const after = writeNanoCycle(lines, 'a', { ...node, work: 'one\n2' });
    expect(texts(after)).toEqual([
      'A #nano-cycle',
      '  09:00–09:30 · Plan · Energy 2 · Elan 2 · Goal NA',
      '  remember',
      '  Plan',
      '    Unclear:',
      '    Goal:',
      '    Done when:',
      '    First step:',
      '    Distractions:',
      '  Work',
      '    one',
      '    2',
      '  Review',
      '  other',
      'B #nano-cycle',
      '  keep me',
    ]);
    // An unchanged line keeps its links; the changed one keeps its id but not links that no longer fit.
    expect(after.find((l) => l.id === 'w1')?.links).toHaveLength(1);
    expect(after.find((l) => l.id === 'w2')).toEqual(line('w2', '2', 2));
    expect(new Set(after.map((l) => l.id)).size).toBe(after.length);
    expect(after.slice(-2)).toEqual(lines.slice(-2));
  });

  it('writes a Chinese cycle in Chinese and changes nothing once its root is gone', () => {
    const lines = nanoLines(newNanoBlock(540, 'z'), 'zh');
    const after = writeNanoCycle(lines, 'z', { ...readNanoCycle(lines, 'z')!.node, stage: 'review', energy: 3 });
    expect(after[1].text).toBe('09:00–09:30 · 复盘 · 精力 3 · 干劲 2 · 目标 NA');
    expect(writeNanoCycle(lines, 'gone', newNanoBlock(0, 'gone'))).toEqual(lines);
  });
});
