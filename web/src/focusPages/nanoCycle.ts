// One nano cycle as the daily note holds it. A cycle is a top-level line with
// the cycle tag and the lines indented under it: a time line, then the plan,
// work and review parts with their contents one level deeper. The note's
// lines stay the only copy: the view reads a cycle from them and writes each
// edit back into the same lines, so hand-written lines under a cycle survive.
import type { Locale } from '../shell/i18n';
import type { DailyLine } from '../workspace/dailyNotes';
import { newRecordId } from '../workspace/ids';

export type NanoStage = 'plan' | 'work' | 'review';
export const NANO_STAGES: readonly NanoStage[] = ['plan', 'work', 'review'];
/** Energy and elan are rated 1 to 3; the goal too once it can be judged, "NA" before. */
export const NANO_RATINGS = [1, 2, 3] as const;
export const NANO_GOALS = ['NA', '1', '2', '3'] as const;

export interface NanoPlan {
  confusion: string;
  goal: string;
  complete: string;
  start: string;
  distract: string;
}
export const NANO_PLAN_FIELDS: readonly (keyof NanoPlan)[] = ['confusion', 'goal', 'complete', 'start', 'distract'];

export interface NanoNode {
  id: string;
  kind: 'nano';
  title: string;
  startMin: number;
  lengthMin: number;
  energy: number;
  elan: number;
  goal: string;
  stage: NanoStage;
  plan: NanoPlan;
  work: string;
  review: string;
}

export const NANO_DEFAULT_START_MIN = 540;
const DAY_MINUTES = 1440;

/** A new cycle starting at `startMin`: half an hour, middling energy and elan, nothing written yet. */
export function newNanoBlock(startMin: number, id: string = newRecordId('nano')): NanoNode {
  return {
    id,
    kind: 'nano',
    title: '',
    startMin,
    lengthMin: 30,
    energy: 2,
    elan: 2,
    goal: 'NA',
    stage: 'plan',
    plan: { confusion: '', goal: '', complete: '', start: '', distract: '' },
    work: '',
    review: '',
  };
}

/** The words a cycle is written with, per language; the reader accepts both. */
export const NANO_WORDS: Record<
  Locale,
  {
    tag: string;
    template: string;
    colon: string;
    stage: Record<NanoStage, string>;
    plan: Record<keyof NanoPlan, string>;
    energy: string;
    elan: string;
    goal: string;
  }
> = {
  en: {
    tag: '#nano-cycle',
    template: 'Nano cycle',
    colon: ': ',
    stage: { plan: 'Plan', work: 'Work', review: 'Review' },
    plan: {
      confusion: 'Unclear',
      goal: 'Goal',
      complete: 'Done when',
      start: 'First step',
      distract: 'Distractions',
    },
    energy: 'Energy',
    elan: 'Elan',
    goal: 'Goal',
  },
  zh: {
    tag: '#微循环',
    template: '微循环',
    colon: '：',
    stage: { plan: '计划', work: '执行', review: '复盘' },
    plan: { confusion: '困惑', goal: '目标', complete: '完成标准', start: '第一步', distract: '干扰' },
    energy: '精力',
    elan: '干劲',
    goal: '目标',
  },
};
const LOCALES: readonly Locale[] = ['en', 'zh'];

const TAG = /#(?:微循环|nano-cycle)(?=\s|$)/u;

/** A top-level line carrying the cycle tag (followed by white space or the end). */
export const isNanoCycleLine = (line: DailyLine) => line.indent === 0 && TAG.test(line.text);

const pad = (n: number) => String(n).padStart(2, '0');
/** Minutes of the day as "HH:MM" (wrapping past midnight). */
export const clockText = (minutes: number) => {
  const m = ((minutes % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES;
  return `${pad(Math.floor(m / 60))}:${pad(m % 60)}`;
};

function timeLineText(node: NanoNode, locale: Locale): string {
  const w = NANO_WORDS[locale];
  return [
    `${clockText(node.startMin)}–${clockText(node.startMin + node.lengthMin)}`,
    w.stage[node.stage],
    `${w.energy} ${node.energy}`,
    `${w.elan} ${node.elan}`,
    `${w.goal} ${node.goal}`,
  ].join(' · ');
}

const rootText = (title: string, locale: Locale) =>
  `${title.trim() || NANO_WORDS[locale].template} ${NANO_WORDS[locale].tag}`;
const planText = (field: keyof NanoPlan, value: string, locale: Locale) =>
  `${NANO_WORDS[locale].plan[field]}${NANO_WORDS[locale].colon}${value.trim()}`.trimEnd();
const bodyTexts = (text: string) => (text === '' ? [] : text.split('\n'));

/** The daily-note lines of a cycle in one language: the root, its time line, and its parts at indents 1 and 2. */
export function nanoLines(node: NanoNode, locale: Locale): DailyLine[] {
  const w = NANO_WORDS[locale];
  const id = node.id;
  return [
    { id, text: rootText(node.title, locale), indent: 0 },
    { id: `${id}.time`, text: timeLineText(node, locale), indent: 1 },
    { id: `${id}.plan`, text: w.stage.plan, indent: 1 },
    ...NANO_PLAN_FIELDS.map((f) => ({ id: `${id}.plan.${f}`, text: planText(f, node.plan[f], locale), indent: 2 })),
    { id: `${id}.work`, text: w.stage.work, indent: 1 },
    ...bodyTexts(node.work).map((text, i) => ({ id: `${id}.work.${i + 1}`, text, indent: 2 })),
    { id: `${id}.review`, text: w.stage.review, indent: 1 },
    ...bodyTexts(node.review).map((text, i) => ({ id: `${id}.review.${i + 1}`, text, indent: 2 })),
  ];
}

/** Where a line that is not part of the cycle's own structure sits: after which part it is written back. */
type Anchor = 'top' | NanoStage | 'end';

/** A cycle read from a day's lines, with the lines each value came from. */
export interface NanoCycle {
  node: NanoNode;
  /** The language the cycle is written in (its tag's). */
  locale: Locale;
  /** Index of the root line and one past the cycle's last line. */
  from: number;
  to: number;
  root: DailyLine;
  time?: DailyLine;
  headers: Partial<Record<NanoStage, DailyLine>>;
  planLines: Partial<Record<keyof NanoPlan, DailyLine>>;
  body: Record<'work' | 'review', DailyLine[]>;
  /** Lines under the cycle that the reader does not understand, kept in order after their part. */
  extras: Record<Anchor, DailyLine[]>;
}

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const alternatives = (words: string[]) => words.map(escape).join('|');

const TIME = /^(\d{1,2}):(\d{2})\s*[–—-]\s*(\d{1,2}):(\d{2})(?=\s|$|·)/u;

function ratingAfter(text: string, labels: string[], allowed: readonly string[]): string | undefined {
  const match = new RegExp(`(?:^|·)\\s*(?:${alternatives(labels)})\\s*[:：]?\\s*(\\S+)\\s*(?=·|$)`, 'u').exec(text);
  return match && allowed.includes(match[1]) ? match[1] : undefined;
}

function readTimeLine(text: string, node: NanoNode): boolean {
  const match = TIME.exec(text.trim());
  if (!match) return false;
  const [h1, m1, h2, m2] = match.slice(1, 5).map(Number);
  if (h1 > 23 || h2 > 23 || m1 > 59 || m2 > 59) return false;
  node.startMin = h1 * 60 + m1;
  const end = h2 * 60 + m2;
  node.lengthMin = end > node.startMin ? end - node.startMin : end + DAY_MINUTES - node.startMin;
  const words = (pick: (w: (typeof NANO_WORDS)[Locale]) => string) => LOCALES.map((l) => pick(NANO_WORDS[l]));
  const rating = NANO_RATINGS.map(String);
  const energy = ratingAfter(
    text,
    words((w) => w.energy),
    rating,
  );
  const elan = ratingAfter(
    text,
    words((w) => w.elan),
    rating,
  );
  const goal = ratingAfter(
    text,
    words((w) => w.goal),
    NANO_GOALS,
  );
  if (energy) node.energy = Number(energy);
  if (elan) node.elan = Number(elan);
  if (goal) node.goal = goal;
  const parts = text.split('·').map((p) => p.trim());
  const stage = NANO_STAGES.find((s) => LOCALES.some((l) => parts.includes(NANO_WORDS[l].stage[s])));
  if (stage) node.stage = stage;
  return true;
}

const headerOf = (text: string) => NANO_STAGES.find((s) => LOCALES.some((l) => NANO_WORDS[l].stage[s] === text.trim()));

function planFieldOf(text: string): [keyof NanoPlan, string] | undefined {
  for (const field of NANO_PLAN_FIELDS) {
    const labels = LOCALES.map((l) => NANO_WORDS[l].plan[field]);
    const match = new RegExp(`^(?:${alternatives(labels)})\\s*[:：]\\s*(.*)$`, 'su').exec(text.trim());
    if (match) return [field, match[1].trim()];
  }
  return undefined;
}

/** The title a root line shows: its text without the tag; the template word alone counts as no title. */
function titleOf(text: string): string {
  const title = text.replace(TAG, ' ').replace(/\s+/g, ' ').trim();
  return LOCALES.some((l) => NANO_WORDS[l].template === title) ? '' : title;
}

/** Reads the cycle rooted at the line `rootId` of a day's lines; none when that line is no cycle root. */
export function readNanoCycle(lines: readonly DailyLine[], rootId: string): NanoCycle | undefined {
  const from = lines.findIndex((l) => l.id === rootId);
  if (from < 0 || !isNanoCycleLine(lines[from])) return undefined;
  const root = lines[from];
  const node = newNanoBlock(NANO_DEFAULT_START_MIN, root.id);
  node.title = titleOf(root.text);
  const cycle: NanoCycle = {
    node,
    locale: root.text.includes(NANO_WORDS.zh.tag) && !root.text.includes(NANO_WORDS.en.tag) ? 'zh' : 'en',
    from,
    to: from + 1,
    root,
    headers: {},
    planLines: {},
    body: { work: [], review: [] },
    extras: { top: [], plan: [], work: [], review: [], end: [] },
  };
  let section: Anchor = 'top';
  let to = from + 1;
  for (; to < lines.length && lines[to].indent > 0; to++) {
    const line = lines[to];
    const header = line.indent === 1 ? headerOf(line.text) : undefined;
    if (header && !cycle.headers[header]) {
      cycle.headers[header] = line;
      section = header;
      continue;
    }
    if (line.indent === 1 && section === 'top' && !cycle.time && readTimeLine(line.text, node)) {
      cycle.time = line;
      continue;
    }
    if (line.indent === 1) section = section === 'top' ? 'top' : 'end';
    if (section === 'plan' && line.indent === 2) {
      const field = planFieldOf(line.text);
      if (field && !cycle.planLines[field[0]]) {
        cycle.planLines[field[0]] = line;
        node.plan[field[0]] = field[1];
        continue;
      }
    }
    if ((section === 'work' || section === 'review') && line.indent >= 2) {
      cycle.body[section].push(line);
      continue;
    }
    cycle.extras[section].push(line);
  }
  cycle.to = to;
  node.work = cycle.body.work.map((l) => l.text).join('\n');
  node.review = cycle.body.review.map((l) => l.text).join('\n');
  return cycle;
}

/** An existing line with new text; links no longer fit changed text and are dropped. */
function retext(line: DailyLine, text: string): DailyLine {
  if (line.text === text) return line;
  const next: DailyLine = { ...line, text };
  delete next.links;
  return next;
}

/**
 * The day's lines with the cycle rooted at `rootId` changed to `node`. Lines
 * whose value did not change are kept as they were (their wording, links and
 * to-do marks); missing parts are added in the cycle's own language; lines
 * the reader did not understand stay after the part they were under. Lines
 * outside the cycle are untouched. Nothing changes when the root is gone.
 */
export function writeNanoCycle(lines: readonly DailyLine[], rootId: string, node: NanoNode): DailyLine[] {
  const cycle = readNanoCycle(lines, rootId);
  if (!cycle) return [...lines];
  const { locale } = cycle;
  const w = NANO_WORDS[locale];
  const taken = new Set(lines.map((l) => l.id));
  const fresh = (base: string) => {
    let id = base;
    for (let n = 2; taken.has(id); n++) id = `${base}-${n}`;
    taken.add(id);
    return id;
  };
  const old = cycle.node;
  const out: DailyLine[] = [];

  out.push(node.title.trim() === old.title ? cycle.root : retext(cycle.root, rootText(node.title, locale)));
  const timeSame = (['startMin', 'lengthMin', 'energy', 'elan', 'goal', 'stage'] as const).every(
    (k) => node[k] === old[k],
  );
  if (cycle.time) out.push(timeSame ? cycle.time : retext(cycle.time, timeLineText(node, locale)));
  else out.push({ id: fresh(`${rootId}.time`), text: timeLineText(node, locale), indent: 1 });
  out.push(...cycle.extras.top);

  const header = (stage: NanoStage) =>
    cycle.headers[stage] ?? { id: fresh(`${rootId}.${stage}`), text: w.stage[stage], indent: 1 };
  out.push(header('plan'));
  for (const field of NANO_PLAN_FIELDS) {
    const line = cycle.planLines[field];
    const value = node.plan[field].trim();
    if (line) out.push(value === old.plan[field] ? line : retext(line, planText(field, value, locale)));
    else out.push({ id: fresh(`${rootId}.plan.${field}`), text: planText(field, value, locale), indent: 2 });
  }
  out.push(...cycle.extras.plan);

  for (const part of ['work', 'review'] as const) {
    out.push(header(part));
    const before = cycle.body[part];
    if (node[part] === old[part]) out.push(...before);
    else
      bodyTexts(node[part]).forEach((text, i) =>
        out.push(
          i < before.length ? retext(before[i], text) : { id: fresh(`${rootId}.${part}.${i + 1}`), text, indent: 2 },
        ),
      );
    out.push(...cycle.extras[part]);
  }
  out.push(...cycle.extras.end);

  return [...lines.slice(0, cycle.from), ...out, ...lines.slice(cycle.to)];
}

/** A day's lines with a new cycle's lines appended after the existing ones. */
export function appendNanoBlock(lines: readonly DailyLine[], node: NanoNode, locale: Locale): DailyLine[] {
  return [...lines, ...nanoLines(node, locale)];
}
