// Which weeks a chat turn reads: the week on screen, the weeks the message
// names ("下周三", "next Friday", "3月", "2026-12-18", ...), and for a bare
// confirmation the weeks of the newest earlier message that named some. Weeks
// are given by their Monday.
import { addDays, addMonths, isRealDate, monthOf, weekStart, weekday } from '../calendar/dates';

export const MAX_WEEKS = 7;
export const TOO_MANY_WEEKS = {
  zh: '一次最多检查 7 周，请缩小日期范围',
  en: 'You can check up to 7 weeks at a time. Narrow the date range',
} as const;

export class TooManyWeeksError extends Error {
  constructor(locale: 'zh' | 'en') {
    super(TOO_MANY_WEEKS[locale]);
    this.name = 'TooManyWeeksError';
  }
}

const CHINESE_NUMBERS: Record<string, number> = {
  一: 1,
  二: 2,
  两: 2,
  三: 3,
  四: 4,
  五: 5,
  六: 6,
  七: 7,
  八: 8,
  九: 9,
  十: 10,
};
// Monday = 0 ... Sunday = 6, so a weekday is an offset from the week's Monday.
const CHINESE_WEEKDAYS: Record<string, number> = { 一: 0, 二: 1, 三: 2, 四: 3, 五: 4, 六: 5, 日: 6, 天: 6 };
const ENGLISH_WEEKDAYS = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'];
const WEEK_PREFIX: Record<string, number> = { 下下: 14, 下: 7, 本: 0, 这: 0, 上: -7 };

const CONFIRMATIONS = [
  '确认',
  '照这个',
  '按这个',
  '就这样',
  '继续',
  'confirm',
  'continue',
  'go ahead',
  'do it',
  'as proposed',
];

/** Every Monday of the weeks that hold a day of the month `month` ("YYYY-MM"). */
export function monthWeeks(month: string): string[] {
  const first = `${month}-01`;
  const last = addDays(addMonths(first, 1), -1);
  const weeks: string[] = [];
  for (let monday = weekStart(first); monday <= last; monday = addDays(monday, 7)) weeks.push(monday);
  return weeks;
}

// Days from today to the nearest coming `offset` weekday (today counts).
const comingDay = (today: string, offset: number) => addDays(today, (offset - ((weekday(today) + 6) % 7) + 7) % 7);

/** The Mondays of the weeks a text names, relative to `today` (the text's own date). */
export function weeksNamedIn(text: string, today: string): string[] {
  const weeks = new Set<string>();
  const addDate = (date: string) => {
    if (isRealDate(date)) weeks.add(weekStart(date));
  };
  const addMonth = (year: number, month: number) => {
    if (month >= 1 && month <= 12) monthWeeks(`${year}-${String(month).padStart(2, '0')}`).forEach((w) => weeks.add(w));
  };
  const thisYear = Number(today.slice(0, 4));
  let rest = text;
  // Each form takes its words out of the text, so a shorter form inside a
  // longer one ("下周" in "下下周", "后天" in "大后天") is not read again.
  const take = (pattern: RegExp, read: (match: RegExpExecArray) => void) => {
    rest = rest.replace(pattern, (...args: unknown[]) => {
      const match = args.slice(0, -2) as unknown as RegExpExecArray;
      read(match);
      return ' ';
    });
  };
  const pad = (n: string) => n.padStart(2, '0');

  take(/(20\d{2})-(\d{2})-(\d{2})/g, (m) => addDate(`${m[1]}-${m[2]}-${m[3]}`));
  take(/(?:(\d{4})年?|(今年|明年|去年))?(\d{1,2})月(\d{1,2})[日号]?/g, (m) => {
    const year = m[1] ? Number(m[1]) : m[2] === '明年' ? thisYear + 1 : m[2] === '去年' ? thisYear - 1 : thisYear;
    addDate(`${year}-${pad(m[3])}-${pad(m[4])}`);
  });
  take(/(?:(\d{4})年?|(今年|明年|去年))?(\d{1,2})月/g, (m) => {
    const year = m[1] ? Number(m[1]) : m[2] === '明年' ? thisYear + 1 : m[2] === '去年' ? thisYear - 1 : thisYear;
    addMonth(year, Number(m[3]));
  });
  take(/(下下|下|本|这|上)?周([一二三四五六日天])/g, (m) => {
    const offset = CHINESE_WEEKDAYS[m[2]];
    if (m[1] === undefined) addDate(comingDay(today, offset));
    else addDate(addDays(weekStart(today), WEEK_PREFIX[m[1]] + offset));
  });
  take(/大后天/g, () => addDate(addDays(today, 3)));
  take(/后天/g, () => addDate(addDays(today, 2)));
  take(/今天|今日|\btoday\b/gi, () => addDate(today));
  take(/明天|明早|明晚|\btomorrow\b/gi, () => addDate(addDays(today, 1)));
  take(/昨天|\byesterday\b/gi, () => addDate(addDays(today, -1)));
  take(/\bin (\d{1,2}) (days?|weeks?)\b/gi, (m) =>
    addDate(addDays(today, Number(m[1]) * (/^week/i.test(m[2]) ? 7 : 1))),
  );
  take(/(\d+|[一二两三四五六七八九十])(天|周)后/g, (m) => {
    const n = /^\d+$/.test(m[1]) ? Number(m[1]) : CHINESE_NUMBERS[m[1]];
    addDate(addDays(today, n * (m[2] === '周' ? 7 : 1)));
  });

  // English weekdays: "next/this/last Friday", or a bare one, placed in the
  // week the text names elsewhere when it names one.
  const namedWeek = /\bnext week\b/i.test(rest)
    ? 7
    : /\blast week\b/i.test(rest)
      ? -7
      : /\bthis week\b/i.test(rest)
        ? 0
        : null;
  take(new RegExp(`\\b(?:(next|this|last) )?(${ENGLISH_WEEKDAYS.join('|')})\\b`, 'gi'), (m) => {
    const offset = ENGLISH_WEEKDAYS.indexOf(m[2].toLowerCase());
    const shift = m[1] ? { next: 7, this: 0, last: -7 }[m[1].toLowerCase() as 'next' | 'this' | 'last'] : namedWeek;
    if (shift === null) addDate(comingDay(today, offset));
    else addDate(addDays(weekStart(today), shift + offset));
  });

  take(/下下周|\bweek after next\b/gi, () => addDate(addDays(today, 14)));
  take(/下周|\bnext week\b/gi, () => addDate(addDays(today, 7)));
  take(/上周|\blast week\b/gi, () => addDate(addDays(today, -7)));
  take(/本周|这周|\bthis week\b/gi, () => addDate(today));
  take(/本月|这个月|\bthis month\b/gi, () => addMonth(Number(today.slice(0, 4)), Number(today.slice(5, 7))));
  take(/下个月|\bnext month\b/gi, () => {
    const next = monthOf(addMonths(today, 1));
    addMonth(Number(next.slice(0, 4)), Number(next.slice(5, 7)));
  });
  take(/\blast month\b/gi, () => {
    const last = monthOf(addMonths(today, -1));
    addMonth(Number(last.slice(0, 4)), Number(last.slice(5, 7)));
  });
  return [...weeks].sort();
}

export function isConfirmation(text: string): boolean {
  const lower = text.toLowerCase();
  return CONFIRMATIONS.some((word) => lower.includes(word));
}

export interface TurnWeeksInput {
  text: string;
  /** Today in the user's time zone, "YYYY-MM-DD". */
  today: string;
  /** The calendar page the message was sent from, when it was sent from one. */
  page?: { date: string; view: 'day' | 'week' | 'month' } | null;
  /** The memory summary and the last history messages, newest first, each with the date it was written. */
  earlier?: { text: string; date: string }[];
  locale?: 'zh' | 'en';
}

/** The Mondays of the weeks a turn reads; throws past seven weeks. */
export function turnWeeks(input: TurnWeeksInput): string[] {
  const weeks = new Set<string>();
  const page = input.page;
  if (page && isRealDate(page.date)) {
    if (page.view === 'month') monthWeeks(monthOf(page.date)).forEach((w) => weeks.add(w));
    else weeks.add(weekStart(page.date));
  }
  let named = weeksNamedIn(input.text, input.today);
  if (named.length === 0 && isConfirmation(input.text)) {
    const source = (input.earlier ?? []).find((entry) => weeksNamedIn(entry.text, entry.date).length > 0);
    named = source ? weeksNamedIn(source.text, source.date) : [weekStart(input.today)];
  }
  named.forEach((w) => weeks.add(w));
  if (weeks.size > MAX_WEEKS) throw new TooManyWeeksError(input.locale ?? 'zh');
  return [...weeks].sort();
}
