import { describe, expect, it } from 'vitest';
import { captureToTask, parse, readCaptureNumber, stripTags, titleWithTags, type CaptureKind } from './capture';

type Row = [input: string, kind: CaptureKind, title: string, tags: string[], minutes: number | null];

describe('quick capture', () => {
  // prettier-ignore
  const rows: Row[] = [
    ['todo: 写周报 #工作 1h30', 'task', '写周报', ['工作'], 90],
    ['想法：something #x 2h', 'idea', 'something 2h', ['x'], null],
    ['买菜 #idea', 'idea', '买菜', ['idea'], null],
    ['日程: 会议 #idea', 'timebox', '会议', ['idea'], null],
    ['开会 #日程 #笔记', 'idea', '开会', ['日程', '笔记'], null],
    ['standup #calendar 15min', 'timebox', 'standup', ['calendar'], 15],
    ['TASK : review PR', 'task', 'review PR', [], null],
    ['练琴 两个半小时', 'task', '练琴', [], 150],
    ['跑步 一小时半', 'task', '跑步', [], 90],
    ['午休 半小时', 'task', '午休', [], 30],
    ['冥想 二十五分钟', 'task', '冥想', [], 25],
    ['read 1,5 h', 'task', 'read', [], 90],
    ['write 1h 30m', 'task', 'write', [], 90],
    ['write 1h30m', 'task', 'write', [], 90],
    ['write 1h and 30m', 'task', 'write 1h and 30m', [], null],
    ['plan 3 months', 'task', 'plan 3 months', [], null],
    ['call mom in 2 hours', 'task', 'call mom in 2 hours', [], null],
    ['两小时后 开会', 'task', '两小时后 开会', [], null],
    ['marathon 25h', 'task', 'marathon 25h', [], null],
    ['sleep 24h', 'task', 'sleep', [], 1440],
    ['看书 1 个小时', 'task', '看书', [], 60],
    ['review 45 mins', 'task', 'review', [], 45],
    ['lesen 2 Stunden', 'task', 'lesen', [], 120],
    ['#a#b', 'task', '#b', ['a'], null],
    ['x，#标签', 'task', 'x', ['标签'], null],
    ['a#b', 'task', 'a#b', [], null],
    ['todo: 2h', 'task', '', [], 120],
    ['读 redis 文档 1h #task/learning', 'task', '读 redis 文档', ['task/learning'], 60],
    ['ｔｏｄｏ：ｗｒｉｔｅ ２ｈ', 'task', 'ｗｒｉｔｅ', [], 120],
    ['ﬁx bug 1h', 'task', 'fix bug', [], 60],
    ['  - 整理房间 #家 #家 -  ', 'task', '整理房间', ['家'], null],
  ];

  it.each(rows)('%s', (input, kind, title, tags, minutes) => {
    const result = parse(input);
    expect(result).toEqual({ kind, title, tags, durationMinutes: minutes, original: input.trim() });
  });

  it('a forced kind wins over prefix and tags, and an idea never takes a duration', () => {
    expect(parse('日程: 会议 1h', 'task')).toMatchObject({ kind: 'task', title: '会议', durationMinutes: 60 });
    expect(parse('会议 1h', 'idea')).toMatchObject({ kind: 'idea', title: '会议 1h', durationMinutes: null });
  });

  it('keeps line breaks only when asked, and trims list marks only after a cut', () => {
    expect(parse('第一行  \r\n  第二行\t很长', 'task', true).title).toBe('第一行\n第二行 很长');
    expect(parse('- item -', 'task', true).title).toBe('- item -');
    expect(parse('- item 1h -', 'task', true).title).toBe('item');
    expect(parse('- item -', 'task', false).title).toBe('item');
  });

  it('reads digits and Chinese numerals', () => {
    expect([
      readCaptureNumber('2,5'),
      readCaptureNumber('十'),
      readCaptureNumber('二十五'),
      readCaptureNumber('一百零五'),
    ]).toEqual([2.5, 10, 25, 105]);
    expect(readCaptureNumber('半')).toBe(0.5);
    expect(readCaptureNumber('一半')).toBeNaN();
  });

  it('turns typed text into a new idea and shows titles without tags', () => {
    expect(captureToTask('todo: 2h')).toEqual({ projectId: '', title: 'todo: 2h', hours: 2, inboxStage: '想法' });
    expect(captureToTask('写周报 #工作 30m')).toEqual({
      projectId: '',
      title: '写周报 #工作',
      hours: 0.5,
      inboxStage: '想法',
    });
    expect(captureToTask('想法：随便写写').hours).toBe(1);
    expect(titleWithTags({ title: '', tags: ['a', 'b'] })).toBe('#a #b');
    expect(stripTags('会议 #工作  准备，#x')).toBe('会议 准备，');
    expect(stripTags('#only')).toBe('#only');
    expect(stripTags(undefined)).toBe('');
  });
});
