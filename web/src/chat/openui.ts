// "openui-lang": the small interface a reply may carry in one fenced block.
// A block holds one JSON tree of nodes ({component, props, children}) whose
// root is a Stack; only the eleven components below exist, and each one's
// props are checked here, so the panel never draws what it cannot vouch for.
// The model learns the same table from the core's prompt text
// (src/agent/runtime/prompt/texts/interactive_replies.txt); docs/openui-lang.md
// describes it for people.

export const OPENUI_FENCE = 'openui-lang';

export type OpenUiAction = { type: 'continue_conversation'; text: string } | { type: 'open_date'; date: string };

export interface AgendaItem {
  time: string;
  title: string;
  date?: string;
  note?: string;
}

export type OpenUiNode =
  | { component: 'Stack'; children: OpenUiNode[] }
  | { component: 'Text'; content: string; tone: 'default' | 'muted' }
  | { component: 'Agenda'; title: string; items: AgendaItem[] }
  | { component: 'SlotPicker'; question: string; children: SlotNode[] }
  | SlotNode
  | { component: 'Compare'; columns: string[]; rows: string[][] }
  | { component: 'Stats'; items: { label: string; value: string; hint?: string }[] }
  | { component: 'Series'; title: string; labels: string[]; values: number[]; unit?: string }
  | { component: 'ShareChart'; title: string; unit?: string; children: ShareNode[] }
  | ShareNode
  | { component: 'Actions'; buttons: { label: string; action: OpenUiAction }[] };

export type SlotNode = { component: 'Slot'; label: string; date: string; start: string; end: string };
export type ShareNode = { component: 'Share'; label: string; value: number };
export type ComponentName = OpenUiNode['component'];

/** What each component is for, as the model is told. */
export const OPENUI_COMPONENTS: Record<ComponentName, string> = {
  Stack: 'Vertical layout of blocks; the root of every block. children: the blocks.',
  Text: 'A short paragraph. props: content, tone ("default" or "muted").',
  Agenda:
    'A titled list of schedule entries, e.g. a day or week overview. Read-only. props: title, items (each time, title, optional date YYYY-MM-DD and note).',
  SlotPicker:
    'Ask the user to choose one of 2–5 candidate times. The choice is sent back as their next message; then propose the change with the scheduling tools. props: question; children: 2–5 Slot.',
  Slot: 'A candidate time inside a SlotPicker. props: label, date (YYYY-MM-DD), start and end (HH:MM).',
  Compare: 'A small comparison table. props: columns (headers), rows (lists of cell text, as long as columns).',
  Stats: 'A row of 1–4 figures. props: items (each label, value text, optional hint).',
  Series: 'A bar chart of one series. props: title, labels, values (one non-negative number per label), optional unit.',
  ShareChart: 'How a whole splits into parts, as percentage bars. props: title, optional unit; children: 2–8 Share.',
  Share: 'One part of a whole inside a ShareChart. props: label, value (a non-negative number).',
  Actions:
    'A row of at most 4 follow-up buttons. props: buttons (each label and optional action: {"type":"continue_conversation","text":…} sends the text as the user\'s next message, {"type":"open_date","date":"YYYY-MM-DD"} shows that day in the calendar; without an action the label is sent).',
};

/** Blocks a Stack may hold; Slot and Share live only inside their own parents. */
const BLOCKS = new Set<string>(['Text', 'Agenda', 'SlotPicker', 'Compare', 'Stats', 'Series', 'ShareChart', 'Actions']);

export type OpenUiResult = { ok: true; root: OpenUiNode } | { ok: false; error: string };

class Refused extends Error {}

const refuse = (path: string, why: string): never => {
  throw new Refused(`${path}: ${why}`);
};

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const DATE = /^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])$/;
const TIME = /^([01]\d|2[0-3]):[0-5]\d$/;

function text(props: Record<string, unknown>, key: string, path: string, optional = false): string | undefined {
  const value = props[key];
  if (value === undefined && optional) return undefined;
  if (typeof value !== 'string' || (!optional && value.trim() === '')) refuse(path, `"${key}" must be a text`);
  return value as string;
}

const required = (props: Record<string, unknown>, key: string, path: string) => text(props, key, path) as string;

function date(props: Record<string, unknown>, key: string, path: string, optional = false): string | undefined {
  const value = text(props, key, path, optional);
  if (value !== undefined && !DATE.test(value)) refuse(path, `"${key}" must be a date YYYY-MM-DD`);
  return value;
}

function time(props: Record<string, unknown>, key: string, path: string): string {
  const value = required(props, key, path);
  if (!TIME.test(value)) refuse(path, `"${key}" must be a time HH:MM`);
  return value;
}

function list(value: unknown, path: string, min: number, max: number): unknown[] {
  if (!Array.isArray(value)) return refuse(path, 'must be a list');
  if (value.length < min || value.length > max) refuse(path, `must hold ${min} to ${max} entries`);
  return value;
}

function texts(value: unknown, path: string, min: number, max: number): string[] {
  return list(value, path, min, max).map((entry, i) =>
    typeof entry === 'string' ? entry : refuse(`${path}[${i}]`, 'must be a text'),
  );
}

function amount(value: unknown, path: string): number {
  if (typeof value !== 'number' || !Number.isFinite(value) || value < 0) refuse(path, 'must be a non-negative number');
  return value as number;
}

function action(value: unknown, label: string, path: string): OpenUiAction {
  if (value === undefined) return { type: 'continue_conversation', text: label };
  if (!isObject(value)) return refuse(path, 'must be an object');
  if (value.type === 'continue_conversation') return { type: value.type, text: required(value, 'text', path) };
  if (value.type === 'open_date') return { type: value.type, date: date(value, 'date', path) as string };
  return refuse(path, 'type must be "continue_conversation" or "open_date"');
}

function node(value: unknown, path: string, allowed: ReadonlySet<string>): OpenUiNode {
  if (!isObject(value)) return refuse(path, 'must be a node object');
  const { component } = value;
  if (typeof component !== 'string' || !(component in OPENUI_COMPONENTS)) refuse(path, 'unknown component');
  const name = component as ComponentName;
  if (!allowed.has(name)) refuse(path, `${name} is not allowed here`);
  for (const key of Object.keys(value))
    if (key !== 'component' && key !== 'props' && key !== 'children') refuse(path, `unknown member "${key}"`);
  if (value.props !== undefined && !isObject(value.props)) refuse(path, '"props" must be an object');
  const props = (value.props ?? {}) as Record<string, unknown>;
  const at = `${path} ${name}`;
  const parent = name === 'Stack' || name === 'SlotPicker' || name === 'ShareChart';
  if (!parent && value.children !== undefined) refuse(at, 'takes no children');
  const children = (min: number, max: number, only: ReadonlySet<string>) =>
    list(value.children ?? [], `${at} children`, min, max).map((child, i) => node(child, `${at}[${i}]`, only));

  switch (name) {
    case 'Stack':
      return { component: name, children: children(1, 12, BLOCKS) };
    case 'Text': {
      const tone = props.tone ?? 'default';
      if (tone !== 'default' && tone !== 'muted') refuse(at, '"tone" must be "default" or "muted"');
      return { component: name, content: required(props, 'content', at), tone: tone as 'default' | 'muted' };
    }
    case 'Agenda':
      return {
        component: name,
        title: required(props, 'title', at),
        items: list(props.items, `${at} items`, 1, 40).map((item, i) => {
          const where = `${at} items[${i}]`;
          if (!isObject(item)) return refuse(where, 'must be an object');
          const entry: AgendaItem = { time: required(item, 'time', where), title: required(item, 'title', where) };
          const day = date(item, 'date', where, true);
          const note = text(item, 'note', where, true);
          if (day !== undefined) entry.date = day;
          if (note !== undefined) entry.note = note;
          return entry;
        }),
      };
    case 'SlotPicker':
      return {
        component: name,
        question: required(props, 'question', at),
        children: children(2, 5, new Set(['Slot'])) as SlotNode[],
      };
    case 'Slot':
      return {
        component: name,
        label: required(props, 'label', at),
        date: date(props, 'date', at) as string,
        start: time(props, 'start', at),
        end: time(props, 'end', at),
      };
    case 'Compare': {
      const columns = texts(props.columns, `${at} columns`, 1, 6);
      const rows = list(props.rows, `${at} rows`, 1, 20).map((row, i) => {
        const cells = texts(row, `${at} rows[${i}]`, columns.length, columns.length);
        return cells;
      });
      return { component: name, columns, rows };
    }
    case 'Stats':
      return {
        component: name,
        items: list(props.items, `${at} items`, 1, 4).map((item, i) => {
          const where = `${at} items[${i}]`;
          if (!isObject(item)) return refuse(where, 'must be an object');
          const hint = text(item, 'hint', where, true);
          return {
            label: required(item, 'label', where),
            value: required(item, 'value', where),
            ...(hint ? { hint } : {}),
          };
        }),
      };
    case 'Series': {
      const labels = texts(props.labels, `${at} labels`, 1, 24);
      const values = list(props.values, `${at} values`, labels.length, labels.length).map((v, i) =>
        amount(v, `${at} values[${i}]`),
      );
      const unit = text(props, 'unit', at, true);
      return { component: name, title: required(props, 'title', at), labels, values, ...(unit ? { unit } : {}) };
    }
    case 'ShareChart': {
      const unit = text(props, 'unit', at, true);
      return {
        component: name,
        title: required(props, 'title', at),
        ...(unit ? { unit } : {}),
        children: children(2, 8, new Set(['Share'])) as ShareNode[],
      };
    }
    case 'Share':
      return { component: name, label: required(props, 'label', at), value: amount(props.value, `${at} value`) };
    case 'Actions':
      return {
        component: name,
        buttons: list(props.buttons, `${at} buttons`, 1, 4).map((button, i) => {
          const where = `${at} buttons[${i}]`;
          if (!isObject(button)) return refuse(where, 'must be an object');
          const label = required(button, 'label', where);
          return { label, action: action(button.action, label, `${where} action`) };
        }),
      };
  }
}

/** Reads one block's code: a JSON tree rooted in a Stack of known components with checked props. */
export function parseOpenUi(code: string): OpenUiResult {
  let value: unknown;
  try {
    value = JSON.parse(code);
  } catch (error) {
    return { ok: false, error: `not JSON: ${(error as Error).message}` };
  }
  try {
    return { ok: true, root: node(value, 'root', new Set(['Stack'])) };
  } catch (error) {
    if (error instanceof Refused) return { ok: false, error: error.message };
    throw error;
  }
}
