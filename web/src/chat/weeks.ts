// The weeks a chat message is about: each day a text names (in Chinese or
// English) is mapped to the Monday of its week, so the turn reads exactly the
// weeks in question. A confirmation that names none falls back on the newest
// earlier text that did; a greeting reads no calendar at all.
import { addDays, addMonths, isRealDate, monthCells, weekStart, weekday } from '../calendar/dates';

export const MOST_WEEKS = 7;

export class TooManyWeeks extends Error {
  constructor() {
    super('TOO_MANY_WEEKS');
    this.name = 'TooManyWeeks';
  }
}

const GREETING = /^(hi|hello|你好|嗨|在吗|谢谢)[\s]*[!！?？。]*$/i;
const CONFIRMATION =
  /(确认|照这个|按这个|就这样|继续|\bconfirm\b|\bcontinue\b|\bgo ahead\b|\bdo it\b|\bas proposed\b)/i;

export const isGreeting = (text: string) => GREETING.test(text.trim());
export const isConfirmation = (text: string) => CONFIRMATION.test(text);

const CN_DIGITS: Record<string, number> = {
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
const CN_WEEKDAY: Record<string, number> = { 一: 1, 二: 2, 三: 3, 四: 4, 五: 5, 六: 6, 日: 0, 天: 0 };
const EN_WEEKDAYS = ['sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'];

function monthWeeks(month: string): string[] {
  const days = monthCells(`${month}-01`).filter((d): d is string => d !== null);
  return [...new Set(days.map(weekStart))];
}

/** The nearest coming day with that weekday (today counts). */
const nextWeekday = (today: string, day: number) => addDays(today, (day - weekday(today) + 7) % 7);
/** The day with that weekday in the week `offset` weeks from this one. */
const weekdayIn = (today: string, day: number, offset: number) =>
  addDays(weekStart(today), offset * 7 + ((day + 6) % 7));

/** The Mondays of the weeks the text names, in date order. */
export function weeksNamed(text: string, today: string): string[] {
  const days: string[] = [];
  const weeks: string[] = [];
  const lower = text.toLowerCase();
  const add = (date: string) => isRealDate(date) && days.push(date);
  const month = (m: string) => weeks.push(...monthWeeks(m));
  const year = Number(today.slice(0, 4));

  for (const m of lower.matchAll(/\b(20\d\d)-(\d\d)-(\d\d)\b/g)) add(`${m[1]}-${m[2]}-${m[3]}`);
  for (const m of text.matchAll(/(?:(\d{4})年|(今年|明年|去年))?(\d{1,2})月(?:(\d{1,2})[日号]?)?/g)) {
    const y = m[1] ? Number(m[1]) : m[2] === '明年' ? year + 1 : m[2] === '去年' ? year - 1 : year;
    const mm = String(Number(m[3])).padStart(2, '0');
    if (Number(m[3]) < 1 || Number(m[3]) > 12) continue;
    if (m[4]) add(`${y}-${mm}-${String(Number(m[4])).padStart(2, '0')}`);
    else month(`${y}-${mm}`);
  }
  if (/今天|今日|\btoday\b/.test(lower)) add(today);
  if (/(?<!大|后)后天/.test(text)) add(addDays(today, 2));
  if (/大后天/.test(text)) add(addDays(today, 3));
  if (/明天|明早|明晚|\btomorrow\b/.test(lower)) add(addDays(today, 1));
  if (/昨天|\byesterday\b/.test(lower)) add(addDays(today, -1));
  if (/本周|这周|\bthis week\b/.test(lower)) add(today);
  if (/(?<!下)下周(?![一二三四五六日天])|\bnext week\b/.test(lower)) add(addDays(today, 7));
  if (/下下周(?![一二三四五六日天])|\bweek after next\b/.test(lower)) add(addDays(today, 14));
  if (/上周(?![一二三四五六日天])|\blast week\b/.test(lower)) add(addDays(today, -7));
  for (const m of lower.matchAll(/\bin (\d{1,2}) (days?|weeks?)\b/g))
    add(addDays(today, Number(m[1]) * (m[2].startsWith('week') ? 7 : 1)));
  for (const m of text.matchAll(/(\d+|[一二两三四五六七八九十])(天|周)后/g)) {
    const n = /\d/.test(m[1]) ? Number(m[1]) : CN_DIGITS[m[1]];
    add(addDays(today, n * (m[2] === '周' ? 7 : 1)));
  }
  const weekWord = /\b(next|last|this) week\b/.exec(lower)?.[1];
  for (const m of lower.matchAll(
    /\b(?:(next|this|last) )?(sunday|monday|tuesday|wednesday|thursday|friday|saturday)\b/g,
  )) {
    const day = EN_WEEKDAYS.indexOf(m[2]);
    const which = m[1] ?? weekWord;
    if (which === 'next') add(weekdayIn(today, day, 1));
    else if (which === 'last') add(weekdayIn(today, day, -1));
    else if (which === 'this') add(weekdayIn(today, day, 0));
    else add(nextWeekday(today, day));
  }
  for (const m of text.matchAll(/(下下|下|本|这|上)?(?:周|星期|礼拜)([一二三四五六日天])/g)) {
    const day = CN_WEEKDAY[m[2]];
    const offset = { 下下: 2, 下: 1, 本: 0, 这: 0, 上: -1 }[m[1] ?? ''];
    add(offset === undefined ? nextWeekday(today, day) : weekdayIn(today, day, offset));
  }
  if (/本月|这个月|\bthis month\b/.test(lower)) month(today.slice(0, 7));
  if (/下个月|\bnext month\b/.test(lower)) month(addMonths(today, 1).slice(0, 7));
  if (/\blast month\b/.test(lower)) month(addMonths(today, -1).slice(0, 7));

  return [...new Set([...days.map(weekStart), ...weeks])].sort();
}

export interface EarlierText {
  text: string;
  /** The day the text was written: its relative words count from there. */
  today: string;
}

/**
 * The weeks a turn reads: the page's own week(s), those the message names and,
 * for a confirmation that names none, those of the newest earlier text that
 * names some (else the current week). More than seven throws TooManyWeeks.
 */
export function turnWeeks(message: string, today: string, pageWeeks: string[], earlier: EarlierText[]): string[] {
  let named = weeksNamed(message, today);
  if (named.length === 0 && isConfirmation(message)) {
    for (const previous of [...earlier].reverse()) {
      named = weeksNamed(previous.text, previous.today);
      if (named.length > 0) break;
    }
    if (named.length === 0) named = [weekStart(today)];
  }
  const weeks = [...new Set([...pageWeeks, ...named])].sort();
  if (weeks.length > MOST_WEEKS) throw new TooManyWeeks();
  return weeks;
}
