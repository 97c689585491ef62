// The screen cat's requests to the main window: add the events and to-dos it
// found (after the user confirmed them in the cat), or take back what it
// added. Each request is answered; a refused one adds or removes nothing.
// What was added is remembered in this web view, with a fingerprint of each
// item, so that an undo never removes something the user changed since.
import { fixed, messageText, type Locale } from '../shell/i18n';
import { STAGE_TODO } from '../tasks/stages';
import { addBlock, removeBlock } from '../workspace/blocks';
import type { Block, Task } from '../workspace/records';
import { createWorkspaceStore, type WorkspaceStore } from '../workspace/store';
import { addTask, removeTask } from '../workspace/tasks';
import { SCREEN_CAT_PLUGIN_ID } from './builtin/simple';
import { isPluginActive } from './host';
import { isPlainObject } from './values';

export const SCREEN_CAT_ADDED_KEY = 'zarp.screen-cat.added';
const REMEMBERED_LIMIT = 400;
const MAX_ITEMS = 20;
const DAY_MINUTES = 1440;

export const SCREEN_CAT_TEXTS = {
  off: fixed('The screen cat plugin is off.', '屏幕小猫插件没有开启'),
  malformed: fixed('The items found were malformed, so nothing was added.', '识别出的日程格式不对，没有加入'),
  unknown: fixed(
    'This computer has no record of adding these; delete them in the calendar.',
    '这台电脑上没有这次加入的记录，请在日历里手动删除',
  ),
  gone: fixed('These items are already gone.', '这些日程已经删掉了'),
  changed: fixed('These items were changed since, so they were not undone.', '这些日程已经改过，没有撤销'),
  unsupported: fixed('Unsupported action.', '不支持的操作'),
};

export interface ScreenCatRequest {
  requestId: string;
  action: string;
  items?: unknown;
  ids?: unknown;
}

export interface ScreenCatAck {
  requestId: string;
  error: string | null;
  ids: string[];
}

interface PlanItem {
  kind: 'event' | 'task';
  title: string;
  date: string;
  start: number | null;
  end: number | null;
  notes?: string;
  location?: string;
}

class Refusal extends Error {}

// Limits count UTF-16 units, as the texts are stored; a cut never leaves half
// of a surrogate pair behind.
const cut = (text: string, limit: number) => {
  if (text.length <= limit) return text;
  const end = /[\uD800-\uDBFF]/.test(text[limit - 1]) ? limit - 1 : limit;
  return text.slice(0, end);
};

function isCalendarDate(text: string): boolean {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  if (!m) return false;
  const date = new Date(Date.UTC(+m[1], +m[2] - 1, +m[3]));
  return date.getUTCFullYear() === +m[1] && date.getUTCMonth() === +m[2] - 1 && date.getUTCDate() === +m[3];
}

/** "HH:MM" as minutes of the day; null for an empty or absent value; undefined when malformed. */
function minutesOf(value: unknown): number | null | undefined {
  if (value === undefined || value === null || value === '') return null;
  const m = typeof value === 'string' ? /^([01]\d|2[0-3]):([0-5]\d)$/.exec(value) : null;
  return m ? +m[1] * 60 + +m[2] : undefined;
}

/** A text member trimmed and cut; undefined when absent, null or empty; false when not a text. */
const optionalText = (value: unknown, limit: number): string | undefined | false =>
  value === undefined || value === null
    ? undefined
    : typeof value === 'string'
      ? cut(value.trim(), limit) || undefined
      : false;

/** The whole plan, or a refusal when any item breaks a rule. */
function readPlan(items: unknown): PlanItem[] {
  if (!Array.isArray(items) || items.length < 1 || items.length > MAX_ITEMS) throw new Refusal('malformed');
  return items.map((item) => {
    if (!isPlainObject(item) || (item.kind !== 'event' && item.kind !== 'task')) throw new Refusal('malformed');
    const title = typeof item.title === 'string' ? cut(item.title.trim(), 200) : '';
    const date =
      item.date === undefined || item.date === null ? '' : typeof item.date === 'string' ? item.date.trim() : item.date;
    const start = minutesOf(item.start);
    const end = minutesOf(item.end);
    const notes = optionalText(item.notes, 4000);
    const location = optionalText(item.location, 500);
    const valid =
      title !== '' &&
      typeof date === 'string' &&
      (date === '' || isCalendarDate(date)) &&
      start !== undefined &&
      end !== undefined &&
      (end === null || start !== null) &&
      (start === null || date !== '') &&
      (item.kind === 'task' || date !== '') &&
      notes !== false &&
      location !== false;
    if (!valid) throw new Refusal('malformed');
    const plan: PlanItem = { kind: item.kind, title, date, start: start!, end: end! };
    if (notes) plan.notes = notes;
    if (location && item.kind === 'event') plan.location = location;
    return plan;
  });
}

function blockFingerprint(block: Block): string {
  return JSON.stringify([
    block.title,
    block.date,
    block.startMin,
    block.endMin,
    block.allDay === true,
    block.kind ?? '',
    block.location ?? '',
    block.description ?? '',
    block.taskId ?? '',
  ]);
}

function taskFingerprint(task: Task): string {
  return JSON.stringify([task.title, task.due ?? '', task.notes ?? '', task.status === 'done']);
}

function fingerprintOf(store: WorkspaceStore, name: string): string | undefined {
  const [kind, id] = [name.slice(0, name.indexOf(':')), name.slice(name.indexOf(':') + 1)];
  const state = store.getState();
  if (kind === 'block') {
    const block = state.blocks.find((b) => b.id === id);
    return block && blockFingerprint(block);
  }
  if (kind === 'task') {
    const task = state.tasks.find((t) => t.id === id);
    return task && taskFingerprint(task);
  }
  return undefined;
}

/** The remembered items, oldest first; anything unreadable counts as nothing remembered. */
function readRemembered(storage: Storage): Record<string, string> {
  try {
    const value: unknown = JSON.parse(storage.getItem(SCREEN_CAT_ADDED_KEY) ?? '{}');
    if (!isPlainObject(value)) return {};
    return Object.fromEntries(Object.entries(value).filter((e): e is [string, string] => typeof e[1] === 'string'));
  } catch {
    return {};
  }
}

function writeRemembered(storage: Storage, entries: Record<string, string>): void {
  const kept = Object.entries(entries).slice(-REMEMBERED_LIMIT);
  storage.setItem(SCREEN_CAT_ADDED_KEY, JSON.stringify(Object.fromEntries(kept)));
}

function patchBlock(scratch: WorkspaceStore, id: string, patch: Partial<Block>): void {
  scratch.setState((state) => ({ blocks: state.blocks.map((b) => (b.id === id ? { ...b, ...patch } : b)) }));
}

/** Adds the plan on a copy of the store and publishes it as one change; gives the added item names. */
function create(store: WorkspaceStore, plan: PlanItem[]): string[] {
  const scratch = createWorkspaceStore(store.getState());
  const names: string[] = [];
  for (const item of plan) {
    if (item.kind === 'event') {
      const timed = item.start !== null;
      const startMin = timed ? item.start! : 0;
      const endMin = !timed
        ? DAY_MINUTES
        : item.end !== null && item.end > startMin
          ? item.end
          : Math.min(DAY_MINUTES, startMin + 60);
      const block = addBlock(scratch, { title: item.title, date: item.date, startMin, endMin, category: 'meeting' });
      const patch: Partial<Block> = { kind: 'event' };
      if (!timed) patch.allDay = true;
      if (item.location) patch.location = item.location;
      if (item.notes) patch.description = item.notes;
      patchBlock(scratch, block.id, patch);
      names.push(`block:${block.id}`);
      continue;
    }
    const timed = item.start !== null && item.end !== null && item.end > item.start;
    const hours = timed ? (item.end! - item.start!) / 60 : 0;
    const taskId = addTask(scratch, {
      title: item.title,
      hours,
      projectId: '',
      origin: 'task',
      inboxStage: STAGE_TODO,
      ...(item.date ? { due: item.date } : {}),
      ...(item.notes ? { notes: item.notes } : {}),
    });
    names.push(`task:${taskId}`);
    if (item.date && item.start !== null) {
      const length = Math.max(15, 15 * Math.round((60 * (hours || 0.5)) / 15));
      const startMin = Math.min(15 * Math.ceil(item.start / 15), DAY_MINUTES - 15);
      const block = addBlock(scratch, {
        title: item.title,
        date: item.date,
        startMin,
        endMin: Math.min(DAY_MINUTES, startMin + length),
        category: 'focus',
        taskId,
      });
      patchBlock(scratch, block.id, { kind: 'task' });
      names.push(`block:${block.id}`);
    }
  }
  const { blocks, tasks } = scratch.getState();
  store.setState({ blocks, tasks });
  return names;
}

/** Takes back remembered items that are still as they were added, in one change; gives the error text key or null. */
function undo(store: WorkspaceStore, storage: Storage, ids: unknown): keyof typeof SCREEN_CAT_TEXTS | null {
  const remembered = readRemembered(storage);
  if (
    !Array.isArray(ids) ||
    ids.length === 0 ||
    !ids.every((id) => typeof id === 'string' && Object.prototype.hasOwnProperty.call(remembered, id))
  )
    return 'unknown';
  const names = ids as string[];
  const present = names.filter((name) => fingerprintOf(store, name) !== undefined);
  const forget = () => {
    for (const name of names) delete remembered[name];
    writeRemembered(storage, remembered);
  };
  if (present.length === 0) {
    forget();
    return 'gone';
  }
  if (present.some((name) => fingerprintOf(store, name) !== remembered[name])) return 'changed';
  const scratch = createWorkspaceStore(store.getState());
  for (const name of present.filter((n) => n.startsWith('block:'))) removeBlock(scratch, name.slice(6));
  for (const name of present.filter((n) => n.startsWith('task:'))) removeTask(scratch, name.slice(5));
  const { blocks, tasks } = scratch.getState();
  store.setState({ blocks, tasks });
  forget();
  return null;
}

export interface ScreenCatDeps {
  store: WorkspaceStore;
  storage: Storage;
  locale: () => Locale;
}

/** Carries out one request of the screen cat and gives the answer for `screen_cat_ack`. */
export function handleScreenCatAction(deps: ScreenCatDeps, request: ScreenCatRequest): ScreenCatAck {
  const { store, storage } = deps;
  const answer = (key: keyof typeof SCREEN_CAT_TEXTS | null, ids: string[] = []): ScreenCatAck => ({
    requestId: request.requestId,
    error: key === null ? null : messageText(SCREEN_CAT_TEXTS[key], deps.locale()),
    ids: key === null ? ids : [],
  });
  if (!isPluginActive(store.getState().plugins, SCREEN_CAT_PLUGIN_ID, 'screen.read')) return answer('off');
  if (request.action === 'create') {
    let plan: PlanItem[];
    try {
      plan = readPlan(request.items);
    } catch (error) {
      if (error instanceof Refusal) return answer('malformed');
      throw error;
    }
    const names = create(store, plan);
    const remembered = readRemembered(storage);
    for (const name of names) {
      delete remembered[name];
      remembered[name] = fingerprintOf(store, name)!;
    }
    writeRemembered(storage, remembered);
    return answer(null, names);
  }
  if (request.action === 'undo') return answer(undo(store, storage, request.ids));
  return answer('unsupported');
}
