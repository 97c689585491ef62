// What the island asks of the workspace: each "island-action" is checked
// against what the island was shown, applied to the workspace or the focus
// timer, published as a new snapshot and answered with `island_ack`.
import { base64ToBytes } from '../../shell/base64';
import { createPluginApi, focusContribution } from '../../plugins/api';
import { elapsedOf } from '../../plugins/builtin/pomodoro';
import { isPluginActive } from '../../plugins/host';
import { messageText, type Locale, type Message } from '../../shell/i18n';
import { addBlock, removeBlock } from '../../workspace/blocks';
import { dailyLines, setDailyNotes, type DailyLine, type NoteLink } from '../../workspace/dailyNotes';
import type { Task } from '../../workspace/records';
import type { WorkspaceStore } from '../../workspace/store';
import { addTask, removeTask, toggleTask, updateTask } from '../../workspace/tasks';
import { islandDayEvents, localDate } from './snapshot';
import { islandTexts } from './texts';
import type { Invoke } from '../ipcTypes';

/** A failure whose text goes to the island as it is. */
export class IslandActionError extends Error {}

export interface IslandActionMessage {
  requestId: string;
  revision: unknown;
  action: string;
  taskId?: string;
  step?: string;
  timerId?: string;
  text?: string;
  links?: unknown;
  images?: unknown;
  minutes?: unknown;
  mode?: string;
  entityId?: string;
  [member: string]: unknown;
}

export interface ActionOutcome {
  entityId?: string | null;
  reply?: string | null;
}

/** Rules that live in their own modules (AI log, companion, commit messages). */
export type ActionRule = (message: IslandActionMessage, context: ActionContext) => Promise<ActionOutcome>;

export interface ActionContext {
  text: string;
  task: Task | undefined;
  locale: Locale;
  fail: (message: Message) => never;
}

export interface ActionHandlerDeps {
  store: WorkspaceStore;
  invoke: Invoke;
  locale: () => Locale;
  epoch: () => number;
  /** The publisher's revision counter and recorded epoch, and its flush. */
  revision: () => number;
  lastEpoch: () => number;
  flush: () => void;
  now?: () => number;
  newId?: () => string;
  /** Stores an image for the journal; gives its Markdown reference. */
  storeImage?: (bytes: Uint8Array, mime: string) => Promise<string>;
  rules?: Partial<Record<'agent-log' | 'cat-chat' | 'git-commit-message', ActionRule>>;
  log?: (...args: unknown[]) => void;
}

interface UndoRecord {
  kind: 'idea' | 'daily' | 'block';
  value: string;
}

const TEXT_LIMIT = 20_000;
const DAY_END = 19 * 60;
const TIMER_ACTIONS = ['start', 'pause', 'resume', 'finish', 'short', 'settings', 'swap', 'duration'];

function sniffImage(bytes: Uint8Array): string {
  const ascii = (from: number, to: number) => String.fromCharCode(...bytes.slice(from, to));
  if (bytes[0] === 0x89 && ascii(1, 4) === 'PNG') return 'image/png';
  if (bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'image/jpeg';
  if (ascii(0, 6) === 'GIF87a' || ascii(0, 6) === 'GIF89a') return 'image/gif';
  if (ascii(0, 4) === 'RIFF' && ascii(8, 12) === 'WEBP') return 'image/webp';
  return 'image/png';
}

export function createIslandActionHandler(deps: ActionHandlerDeps) {
  const { store } = deps;
  const now = deps.now ?? Date.now;
  const newId = deps.newId ?? (() => crypto.randomUUID());
  const log = deps.log ?? console.error;
  const undo = new Map<string, UndoRecord>();

  const plugins = createPluginApi({ store, now });
  const contribution = () => focusContribution(store.getState().plugins, 'island', now()) ?? undefined;
  const runPlugin = (command: string, args: Record<string, unknown> = {}, fail: ActionContext['fail']) => {
    const island = contribution();
    if (!island) fail(islandTexts.pomodoroOff);
    const timer = island.focus.timer;
    plugins.runPluginContribution(
      'island',
      {
        pluginId: island.pluginId,
        contributionId: island.contributionId,
        command,
        ...(timer ? { instanceId: timer.id } : {}),
      },
      args,
    );
  };

  async function apply(message: IslandActionMessage): Promise<ActionOutcome> {
    const locale = deps.locale();
    const fail = (m: Message): never => {
      throw new IslandActionError(messageText(m, locale));
    };
    if (deps.lastEpoch() !== deps.epoch() || message.revision !== deps.revision()) fail(islandTexts.stale);
    const island = contribution();
    const timer = island?.focus.timer ?? null;
    if (message.timerId && message.timerId !== timer?.id) fail(islandTexts.timerChanged);
    const task = message.taskId ? store.getState().tasks.find((t) => t.id === message.taskId) : undefined;
    if (message.taskId && !task) fail(islandTexts.taskGone);
    const text = (typeof message.text === 'string' ? message.text : '').trim().slice(0, TEXT_LIMIT);
    if (TIMER_ACTIONS.includes(message.action) && !island) fail(islandTexts.pomodoroOff);
    const context: ActionContext = { text, task, locale, fail };
    const minutes = (fallback: number) => {
      const m = message.minutes ?? fallback;
      if (!Number.isInteger(m) || (m as number) < 1 || (m as number) > 120) fail(islandTexts.duration);
      return m as number;
    };
    const granted = (t: Task) =>
      island !== undefined && plugins.pluginCalendarTargets(island.pluginId).some((x) => x.id === `task:${t.id}`);

    switch (message.action) {
      case 'start':
      case 'short': {
        const m = message.action === 'short' ? 5 : minutes(25);
        if (message.action === 'start' && timer) fail(islandTexts.focusRunning);
        if (task && !granted(task)) fail(islandTexts.grantPomodoroCalendar);
        if (message.step) {
          const step = store.getState().tasks.find((t) => t.id === message.step && t.parentId === task?.id);
          if (!task || !step) fail(islandTexts.stepChanged);
        }
        runPlugin(
          message.action,
          {
            minutes: m,
            mode: message.mode === 'short-break' ? 'short-break' : 'focus',
            ...(task ? { targetId: `task:${task.id}` } : { title: text || timer?.title || '' }),
          },
          fail,
        );
        if (task && message.step) updateTask(store, task.id, { islandStepId: message.step });
        return {};
      }
      case 'pause':
      case 'resume':
      case 'finish': {
        const needed = { pause: 'running', resume: 'paused', finish: undefined }[message.action];
        if (!timer || (needed && timer.status !== needed)) fail(islandTexts.timerState);
        runPlugin(message.action, {}, fail);
        return {};
      }
      case 'duration': {
        if (!timer) fail(islandTexts.timerState);
        const m = minutes(0);
        if (m * 60_000 <= elapsedOf(timer!, now())) fail(islandTexts.longerDuration);
        runPlugin('duration', { minutes: m }, fail);
        return {};
      }
      case 'complete':
      case 'undo-complete': {
        const wantDone = message.action === 'undo-complete';
        if (!task || (task.status === 'done') !== wantDone) fail(islandTexts.taskState);
        toggleTask(store, task!.id);
        return {};
      }
      case 'capture':
      case 'journal':
        if (text === '') fail(islandTexts.emptyContent);
        if (message.action === 'capture' && !task) return captureIdea(text);
        return journal(message, context);
      case 'undo-capture':
        return undoCapture(message.entityId, fail);
      case 'swap': {
        if (task?.status === 'done' || !timer || timer.mode !== 'focus') fail(islandTexts.taskOrFocus);
        if (task) {
          if (!granted(task)) fail(islandTexts.grantCalendar);
          runPlugin('finish', {}, fail);
          return { entityId: task.id };
        }
        const m = minutes(25);
        runPlugin('finish', {}, fail);
        runPlugin('start', { minutes: m, mode: 'focus', title: '' }, fail);
        return {};
      }
      case 'new-task':
        return newTask(message, context, minutes);
      case 'schedule':
        if (!task) fail(islandTexts.chooseTask);
        return schedule(task!, fail);
      case 'undo-schedule': {
        const record = message.entityId ? undo.get(message.entityId) : undefined;
        const block = store.getState().blocks.find((b) => b.id === message.entityId);
        if (!record || record.kind !== 'block' || !block || JSON.stringify(block) !== record.value)
          fail(islandTexts.blockChanged);
        removeBlock(store, message.entityId!);
        return {};
      }
      case 'cat-chat':
        if (text === '') fail(islandTexts.emptyContent);
        return ruleOrUnsupported('cat-chat', message, context);
      case 'agent-log':
      case 'git-commit-message':
        return ruleOrUnsupported(message.action, message, context);
      default:
        return fail(islandTexts.unsupported);
    }
  }

  function ruleOrUnsupported(
    name: 'agent-log' | 'cat-chat' | 'git-commit-message',
    message: IslandActionMessage,
    context: ActionContext,
  ): Promise<ActionOutcome> {
    const rule = deps.rules?.[name];
    return rule ? rule(message, context) : context.fail(islandTexts.unsupported);
  }

  function captureIdea(text: string): ActionOutcome {
    const id = addTask(store, { title: text, hours: 0, projectId: '', origin: 'idea', inboxStage: '想法' });
    const stored = store.getState().tasks.find((t) => t.id === id);
    undo.set(id, { kind: 'idea', value: JSON.stringify(stored) });
    return { entityId: id };
  }

  async function journal(message: IslandActionMessage, { text, task }: ActionContext): Promise<ActionOutcome> {
    let body = task ? `[[${task.title}]]\n${text}` : text;
    const given: { links: NoteLink[]; offset: number } = task
      ? { links: [{ start: 0, end: task.title.length + 4, targetId: `task:${task.id}` }], offset: 0 }
      : {
          links: Array.isArray(message.links) ? (message.links.slice(0, 200) as NoteLink[]) : [],
          offset:
            (typeof message.text === 'string' ? message.text : '').length -
            (typeof message.text === 'string' ? message.text.trimStart() : '').length,
        };
    const tasks = store.getState().tasks;
    let links: NoteLink[] = [];
    for (const match of body.matchAll(/\[\[([^[\]]+)\]\]/g)) {
      const start = match.index;
      const end = start + match[0].length;
      const kept = given.links.find(
        (l) =>
          l.start - given.offset === start &&
          l.end - given.offset === end &&
          typeof l.targetId === 'string' &&
          tasks.some((t) => `task:${t.id}` === l.targetId),
      );
      if (kept) links.push({ start, end, targetId: kept.targetId });
      else {
        const named = tasks.filter((t) => t.title === match[1]);
        if (named.length === 1) links.push({ start, end, targetId: `task:${named[0].id}` });
      }
    }
    // Images: stored first, then put in place of the U+FFFC characters.
    const images = Array.isArray(message.images)
      ? message.images.filter((x): x is string => typeof x === 'string').slice(0, 20)
      : [];
    const references: string[] = [];
    for (const image of images) {
      const bytes = base64ToBytes(image);
      if (!deps.storeImage) throw new IslandActionError('NOTE_IMAGE_STORAGE');
      references.push(await deps.storeImage(bytes, sniffImage(bytes.slice(0, 12))));
    }
    let k = 0;
    const replacements: { at: number; inserted: number }[] = [];
    let out = '';
    for (let i = 0; i < body.length; i += 1) {
      if (body[i] !== '\uFFFC') {
        out += body[i];
        continue;
      }
      const insert = k < references.length ? `\n${references[k]}\n` : '';
      replacements.push({ at: i, inserted: insert.length });
      out += insert;
      k += 1;
    }
    links = links.map((l) => {
      const shift = replacements.filter((r) => r.at < l.start).reduce((s, r) => s + r.inserted - 1, 0);
      return { ...l, start: l.start + shift, end: l.end + shift };
    });
    body = out;

    const time = new Date(now());
    const clock = `${String(time.getHours()).padStart(2, '0')}:${String(time.getMinutes()).padStart(2, '0')}`;
    const day = localDate(now());
    const id = `island-${newId()}`;
    const parts = body.split('\n');
    const lines: DailyLine[] = [];
    let offset = 0;
    parts.forEach((part, i) => {
      const lineStart = offset;
      offset += part.length + 1;
      const prefix = i === 0 ? clock.length + 1 : 0;
      if (i > 0 && part.trim() === '') return;
      const lineLinks = links
        .filter((l) => l.start >= lineStart && l.end <= lineStart + part.length)
        .map((l) => ({ ...l, start: l.start - lineStart + prefix, end: l.end - lineStart + prefix }));
      const line: DailyLine =
        i === 0 ? { id, text: `${clock} ${part.trimEnd()}`, indent: 0 } : { id: `${id}.${i}`, text: part, indent: 1 };
      if (lineLinks.length > 0) line.links = lineLinks;
      lines.push(line);
    });
    setDailyNotes(store, day, [...dailyLines(store.getState().dailyNotes, day), ...lines]);
    const ids = new Set(lines.map((l) => l.id));
    const stored = dailyLines(store.getState().dailyNotes, day).filter((l) => ids.has(l.id));
    undo.set(id, { kind: 'daily', value: JSON.stringify({ date: day, lines: stored }) });
    return { entityId: id };
  }

  function undoCapture(entityId: string | undefined, fail: ActionContext['fail']): ActionOutcome {
    if (!entityId) fail(islandTexts.nothingToUndo);
    const record = undo.get(entityId);
    if (record?.kind === 'daily') {
      const { date, lines } = JSON.parse(record.value) as { date: string; lines: DailyLine[] };
      const ids = new Set(lines.map((l) => l.id));
      const current = dailyLines(store.getState().dailyNotes, date);
      if (JSON.stringify({ date, lines: current.filter((l) => ids.has(l.id)) }) === record.value) {
        setDailyNotes(
          store,
          date,
          current.filter((l) => !ids.has(l.id)),
        );
        undo.delete(entityId);
        return {};
      }
    }
    const tasks = store.getState().tasks;
    const idea = tasks.find((t) => t.id === entityId && t.origin === 'idea');
    if (
      !idea ||
      record?.kind !== 'idea' ||
      tasks.some((t) => t.parentId === entityId) ||
      JSON.stringify(idea) !== record.value
    )
      fail(islandTexts.entryChanged);
    removeTask(store, entityId);
    undo.delete(entityId);
    return {};
  }

  function newTask(
    message: IslandActionMessage,
    { text, fail }: ActionContext,
    minutes: (fallback: number) => number,
  ): ActionOutcome {
    if (text === '') fail(islandTexts.emptyTitle);
    const m = minutes(25);
    const island = contribution();
    const timer = island?.focus.timer ?? null;
    if (message.mode === 'start' || message.mode === 'swap') {
      if (!island || !isPluginActive(store.getState().plugins, island.pluginId, 'calendar.read'))
        fail(islandTexts.enablePomodoro);
      if (message.mode === 'start' ? timer !== null : !(timer?.status === 'paused' && timer.mode === 'focus'))
        fail(islandTexts.focusState);
    }
    const id = addTask(store, { title: text, hours: m / 60, projectId: '', origin: 'task', inboxStage: '待办' });
    try {
      if (message.mode === 'start') runPlugin('start', { targetId: `task:${id}`, minutes: m }, fail);
      else if (message.mode === 'swap') runPlugin('finish', {}, fail);
    } catch (error) {
      removeTask(store, id);
      throw error;
    }
    return { entityId: id };
  }

  function schedule(task: Task, fail: ActionContext['fail']): ActionOutcome {
    const time = new Date(now());
    let start = Math.ceil((time.getHours() * 60 + time.getMinutes()) / 5) * 5;
    const length = Math.max(5, Math.floor(task.hours * 60 + 0.5));
    const day = localDate(now());
    const items = [...islandDayEvents(store.getState(), day)].sort((a, b) => a.startMin - b.startMin);
    for (const item of items) {
      if (item.endMin <= start) continue;
      if (item.startMin - start >= length) break;
      start = Math.max(start, item.endMin);
    }
    if (start + length > DAY_END) fail(islandTexts.noGap);
    const block = addBlock(store, {
      title: task.title,
      date: day,
      startMin: start,
      endMin: start + length,
      projectId: task.projectId,
      taskId: task.id,
      category: 'focus',
    });
    undo.set(block.id, { kind: 'block', value: JSON.stringify(block) });
    return { entityId: block.id };
  }

  /** Handles one "island-action" message and answers it. */
  return async function handle(message: IslandActionMessage): Promise<void> {
    let outcome: ActionOutcome = {};
    let error: string | null = null;
    try {
      outcome = await apply(message);
    } catch (e) {
      error = e instanceof Error ? e.message : String(e);
      outcome = {};
    }
    deps.flush();
    await deps
      .invoke('island_ack', {
        requestId: message.requestId,
        error,
        entityId: error === null ? (outcome.entityId ?? null) : null,
        reply: error === null ? (outcome.reply ?? null) : null,
      })
      .catch((e: unknown) => log('island_ack failed', e));
  };
}
