// The quick-capture grammar: one typed line becomes a kind (task, idea or time
// box), a clean title, its tags and an optional duration. Pure: no clock, no
// locale, so every place that takes typed text gets the same answer.

export type CaptureKind = 'task' | 'idea' | 'timebox';

export interface CaptureResult {
  kind: CaptureKind;
  title: string;
  tags: string[];
  durationMinutes: number | null;
  original: string;
}

const KIND_PREFIX = /^(待办|任务|todo|task|想法|笔记|idea|note|时间盒|日程|event|calendar|timebox)\s*[:：]\s*/iu;
const IDEA_WORDS = new Set(['想法', '笔记', 'idea', 'note']);
const TIMEBOX_WORDS = new Set(['时间盒', '日程', 'event', 'calendar', 'timebox']);

/** A capture tag: "#" and a name, at the start or after white space or a list mark. */
const CAPTURE_TAG = /(?<=^|[\s，,。;；])#([\p{L}\p{N}_/-]+)/gu;

const NUMBER = String.raw`(\d+(?:[.,]\d+)?|[零〇一二两兩三四五六七八九十百半]+)`;
const HOUR_UNIT = String.raw`小时|小時|钟头|鐘頭|時間|시간|hours|hour|horas|hora|heures|heure|stunden|stunde|hrs|hr|h`;
const MINUTE_UNIT = String.raw`分钟|分鐘|分間|분|minutes|minuten|minute|minutos|minuto|mins|min|m`;
// Minutes after an hour ("1h30"), unless they start a phrase of their own ("1h 30m").
const TRAILING = String.raw`\s*([0-5]?\d)(?!\d|[.,]\d|\s*(?:${HOUR_UNIT}|${MINUTE_UNIT})(?![a-z]))`;
const PHRASE = new RegExp(
  String.raw`${NUMBER}\s*(?:个|個)?\s*(半)?\s*(?:(${HOUR_UNIT})(半)?(?:${TRAILING})?|(${MINUTE_UNIT})(半)?)`,
  'giu',
);
const POINT_AFTER = /^\s*(以后|以後|之前|后面|後面|后|後|前)/u;
const POINT_BEFORE = /(?:^|\s)(?:in|after|before)\s*$/iu;
const MAX_MINUTES = 24 * 60;

// prettier-ignore
const CHINESE_DIGITS: Record<string, number> = {
  零: 0, 〇: 0, 一: 1, 二: 2, 两: 2, 兩: 2, 三: 3, 四: 4, 五: 5, 六: 6, 七: 7, 八: 8, 九: 9,
};

/** A phrase's number: decimal digits ("1,5" is 1.5) or a Chinese numeral; NaN when unreadable. */
export function readCaptureNumber(text: string): number {
  if (/^\d/.test(text)) return Number(text.replace(',', '.'));
  if (text === '半') return 0.5;
  let sum = 0;
  let held: number | null = null;
  for (const char of text) {
    if (char === '十' || char === '百') {
      sum += (held ?? 1) * (char === '十' ? 10 : 100);
      held = null;
    } else if (char in CHINESE_DIGITS) {
      held = CHINESE_DIGITS[char];
    } else {
      return Number.NaN;
    }
  }
  return sum + (held ?? 0);
}

/** Both texts of a parse: the one matched (NFKC) and the one the title comes from. */
class CaptureText {
  matching: string;
  title: string;
  changed = false;
  constructor(original: string) {
    this.matching = original.normalize('NFKC');
    this.title = this.matching.length === original.length ? original : this.matching;
  }
  cut(start: number, end: number): void {
    this.matching = this.matching.slice(0, start) + this.matching.slice(end);
    this.title = this.title.slice(0, start) + this.title.slice(end);
    this.changed = true;
  }
}

interface Phrase {
  start: number;
  end: number;
  minutes: number;
}

function phraseMinutes(match: RegExpExecArray): number {
  const value = readCaptureNumber(match[1]);
  const half = match[2] !== undefined || match[4] !== undefined || match[7] !== undefined ? 0.5 : 0;
  if (match[3] !== undefined) return 60 * (value + half) + (match[5] !== undefined ? Number(match[5]) : 0);
  return value + half;
}

/** The duration named in the text and where it stands, or null when there is none to take. */
function findDuration(text: string): { start: number; end: number; minutes: number } | null {
  const phrases: Phrase[] = [];
  for (const match of text.matchAll(PHRASE)) {
    const start = match.index;
    phrases.push({ start, end: start + match[0].length, minutes: phraseMinutes(match) });
  }
  if (phrases.length === 0) return null;
  for (let i = 1; i < phrases.length; i += 1) {
    if (!/^\s*$/u.test(text.slice(phrases[i - 1].end, phrases[i].start))) return null;
  }
  const first = phrases[0];
  const last = phrases[phrases.length - 1];
  if (POINT_AFTER.test(text.slice(last.end)) || POINT_BEFORE.test(text.slice(0, first.start))) return null;
  for (let i = 0; i < phrases.length; i += 1) {
    const next = text.charAt(phrases[i].end);
    const nextStarts = i + 1 < phrases.length && phrases[i + 1].start === phrases[i].end;
    if (/[a-z0-9]/i.test(next) && !nextStarts) return null;
  }
  const total = phrases.reduce((sum, phrase) => sum + phrase.minutes, 0);
  if (!Number.isFinite(total) || total <= 0 || total > MAX_MINUTES) return null;
  return { start: first.start, end: last.end, minutes: Math.round(total) };
}

const EDGE_MARKS = String.raw`[\s,，。;；:：-]+`;

function cleanTitle(text: string, keepLines: boolean, changed: boolean): string {
  if (!keepLines) {
    return text
      .replace(/\s+/gu, ' ')
      .replace(new RegExp(`^${EDGE_MARKS}|${EDGE_MARKS}$`, 'gu'), '')
      .trim();
  }
  let kept = text
    .replace(/\r\n?/g, '\n')
    .replace(/[^\S\n]+/gu, ' ')
    .replace(/ ?\n ?/g, '\n');
  if (changed) kept = kept.replace(new RegExp(`^${EDGE_MARKS}|${EDGE_MARKS}$`, 'gu'), '');
  return kept.trim();
}

/** Parses one typed entry. `forcedKind` overrides the kind the text names. */
export function parse(input: string, forcedKind?: CaptureKind, keepLines = false): CaptureResult {
  const original = input.trim();
  const text = new CaptureText(original);
  let kind: CaptureKind = 'task';

  const prefix = KIND_PREFIX.exec(text.matching);
  if (prefix) {
    const word = prefix[1].toLowerCase();
    kind = IDEA_WORDS.has(word) ? 'idea' : TIMEBOX_WORDS.has(word) ? 'timebox' : 'task';
    text.cut(0, prefix[0].length);
  }

  const tags: string[] = [];
  const occurrences = [...text.matching.matchAll(CAPTURE_TAG)];
  for (const match of occurrences) if (!tags.includes(match[1])) tags.push(match[1]);
  for (const match of occurrences.reverse()) text.cut(match.index, match.index + match[0].length);

  if (!prefix) {
    const lower = tags.map((tag) => tag.toLowerCase());
    if (lower.some((tag) => IDEA_WORDS.has(tag))) kind = 'idea';
    else if (lower.some((tag) => TIMEBOX_WORDS.has(tag))) kind = 'timebox';
  }
  if (forcedKind) kind = forcedKind;

  let durationMinutes: number | null = null;
  if (kind !== 'idea') {
    const duration = findDuration(text.matching);
    if (duration) {
      durationMinutes = duration.minutes;
      text.cut(duration.start, duration.end);
    }
  }

  return { kind, title: cleanTitle(text.title, keepLines, text.changed), tags, durationMinutes, original };
}

/** The title followed by its tags, "#" before each, empty parts left out. */
export function titleWithTags(result: Pick<CaptureResult, 'title' | 'tags'>): string {
  return [result.title, ...result.tags.map((tag) => `#${tag}`)].filter((part) => part !== '').join(' ');
}

export interface CapturedTask {
  projectId: string;
  title: string;
  hours: number;
  inboxStage: string;
}

/** A new inbox idea from typed text: its title with tags, and its duration in hours (1 without one). */
export function captureToTask(text: string): CapturedTask {
  const result = parse(text, 'task');
  const title = titleWithTags(result);
  return {
    projectId: '',
    title: title === '' ? text.trim() : title,
    hours: result.durationMinutes === null ? 1 : result.durationMinutes / 60,
    inboxStage: '想法',
  };
}

/** A text without its tags, for places that show titles plainly. */
export function stripTags(text: string | undefined): string {
  if (text === undefined) return '';
  const stripped = text.replace(CAPTURE_TAG, '').replace(/\s+/gu, ' ').trim();
  return stripped === '' ? text.trim() : stripped;
}
