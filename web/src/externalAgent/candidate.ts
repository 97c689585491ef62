// Building a change set's candidate: the workspace after a client's typed
// actions, made with the workspace store's own proposal applier, daily-page
// setter and timebox check, and the changes it holds.
import { localDate } from '../tasks/stages';
import { digestOf } from '../workspace/canonicalJson';
import { dailyLines, type DailyLine } from '../workspace/dailyNotes';
import {
  dailyLineId,
  itemsOf,
  parseDailyLineId,
  sameItem,
  workspaceChanges,
  type ItemChange,
  type ItemKind,
} from '../workspace/itemChanges';
import type { ItemSet } from '../workspace/itemSet';
import { normalizeWorkspace } from '../workspace/normalForm';
import { rebuildNoteLinks, setDailyLines } from '../workspace/noteLinks';
import {
  PROJECT_COLORS,
  createProposalApplier,
  parseProposalChanges,
  type ProposalChange,
} from '../workspace/proposalChanges';
import { isPlainObject, recordId, type Block, type Task } from '../workspace/records';
import { deriveNoteTasks, recomputeTaskScheduling } from '../workspace/taskScheduling';
import { isCalendarDate, validateTimebox } from '../workspace/timebox';
import { isLocalTimebox, requireAllowed, requireKindScope } from './access';
import type { ToolContext } from './context';
import { fail } from './errors';

export const MAX_ACTIONS = 20;
export const UNTITLED_NOTE = 'Untitled';
const CATEGORIES = ['focus', 'meeting', 'life', 'admin'];
const EVENT_FIELDS = ['title', 'date', 'startMin', 'endMin', 'allDay', 'category', 'projectId'];

/** Allowed action keys and `fields` keys per type. */
const SHAPES: Record<string, { keys: string[]; fields: string[] }> = {
  'task.create': { keys: ['type', 'fields', 'clientRef'], fields: ['title', 'projectId', 'hours', 'stage'] },
  'task.update': {
    keys: ['type', 'id', 'readHandle', 'fields'],
    fields: ['title', 'projectId', 'hours', 'stage', 'done'],
  },
  'project.create': { keys: ['type', 'fields', 'clientRef'], fields: ['name', 'due', 'weeklyGoalHours'] },
  'project.update': {
    keys: ['type', 'id', 'readHandle', 'fields'],
    fields: ['name', 'due', 'weeklyGoalHours', 'archived'],
  },
  'note.create': { keys: ['type', 'fields', 'clientRef'], fields: ['title', 'body'] },
  'note.append': { keys: ['type', 'id', 'readHandle', 'fields'], fields: ['append'] },
  'note.replace': { keys: ['type', 'id', 'readHandle', 'fields'], fields: ['body', 'title'] },
  'daily.append': { keys: ['type', 'date', 'text'], fields: [] },
  'daily.update_block': { keys: ['type', 'id', 'readHandle', 'text'], fields: [] },
  'event.create': { keys: ['type', 'fields', 'clientRef'], fields: EVENT_FIELDS },
  'event.update': { keys: ['type', 'id', 'readHandle', 'fields'], fields: EVENT_FIELDS },
  'event.delete': { keys: ['type', 'id', 'readHandle'], fields: [] },
};

type Fields = Record<string, unknown>;

const FIELD_RULES: Record<string, (value: unknown) => boolean> = {
  title: (v) => typeof v === 'string' && v.length <= 1000,
  name: (v) => typeof v === 'string' && v.trim() !== '' && Array.from(v).length <= 1000,
  body: (v) => typeof v === 'string' && v.length <= 100_000,
  append: (v) => typeof v === 'string' && v.length <= 100_000,
  projectId: (v) => typeof v === 'string',
  hours: (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0,
  stage: (v) => typeof v === 'string' && ['想法', '待办', '进行中', '已完成'].includes(v),
  done: (v) => typeof v === 'boolean',
  due: isCalendarDate,
  weeklyGoalHours: (v) => typeof v === 'number' && Number.isFinite(v) && v >= 0,
  archived: (v) => typeof v === 'boolean',
  date: isCalendarDate,
  startMin: (v) => Number.isInteger(v) && (v as number) >= 0 && (v as number) <= 1439,
  endMin: (v) => Number.isInteger(v) && (v as number) >= 1 && (v as number) <= 1440,
  allDay: () => true, // checked with the timebox, as INVALID_ARGUMENT
  category: () => true,
};

const KIND_OF_PREFIX: Record<string, ItemKind> = {
  task: 'tasks',
  project: 'projects',
  note: 'notes',
  daily: 'dailyLines',
};

export interface BuiltCandidate {
  candidate: ItemSet;
  changes: ItemChange[];
  references: Record<string, string>;
  /** Settles once every read handle's digest was compared with the target as it is now. */
  readChecks: Promise<void>;
}

function shapeOf(action: unknown): { action: Fields; type: string; fields: Fields | undefined } {
  if (!isPlainObject(action) || typeof action.type !== 'string' || action.type.length > 40)
    return fail('INVALID_ACTION');
  const shape = SHAPES[action.type];
  if (!shape) return fail('INVALID_ACTION');
  if (Object.keys(action).some((key) => !shape.keys.includes(key))) fail('INVALID_ARGUMENT');
  const fields = action.fields;
  if (fields !== undefined) {
    if (!isPlainObject(fields)) fail('INVALID_ARGUMENT');
    for (const [key, value] of Object.entries(fields as Fields))
      if (!shape.fields.includes(key) || !FIELD_RULES[key](value)) fail('INVALID_ARGUMENT');
  }
  if (typeof action.clientRef === 'string' && action.clientRef.length > 100) fail('INVALID_ARGUMENT');
  return { action, type: action.type, fields: fields as Fields | undefined };
}

function present(workspace: ItemSet, kind: ItemKind, id: string): unknown {
  return itemsOf(workspace, kind).get(id);
}

/** Takes from the candidate only the items that changed against `start`; all others stay as they were. */
function keepUnchanged(original: ItemSet, start: ItemSet, candidate: ItemSet): ItemSet {
  const merge = (kind: 'blocks' | 'tasks' | 'projects' | 'notes') => {
    const originals = itemsOf(original, kind);
    const starts = itemsOf(start, kind);
    return (candidate[kind] as unknown[]).map((item) => {
      const id = recordId(item);
      if (id === undefined || !starts.has(id) || !originals.has(id) || !sameItem(starts.get(id), item)) return item;
      return originals.get(id);
    });
  };
  const dailyNotes: Record<string, unknown> = {};
  for (const [date, page] of Object.entries(candidate.dailyNotes)) {
    const startPage = start.dailyNotes[date];
    const originalPage = original.dailyNotes[date];
    if (Array.isArray(originalPage) && sameItem(startPage, page)) {
      dailyNotes[date] = originalPage;
      continue;
    }
    const originalLines = new Map(
      (Array.isArray(originalPage) ? (originalPage as unknown[]) : []).map((line) => [recordId(line), line]),
    );
    const startLines = new Map(dailyLines(start.dailyNotes, date).map((line) => [line.id, line]));
    dailyNotes[date] = (page as DailyLine[]).map((line) =>
      originalLines.has(line.id) && sameItem(startLines.get(line.id), line) ? originalLines.get(line.id) : line,
    );
  }
  for (const [date, page] of Object.entries(original.dailyNotes))
    if (!(date in dailyNotes) && !(date in candidate.dailyNotes) && !Array.isArray(page)) dailyNotes[date] = page;
  return {
    blocks: merge('blocks') as Block[],
    tasks: merge('tasks') as Task[],
    projects: merge('projects') as ItemSet['projects'],
    notes: merge('notes'),
    dailyNotes,
  };
}

const schedulingOf = (task: Task) => ({
  status: task.status,
  blockId: task.blockId,
  blockIds: task.blockIds?.length ? task.blockIds : undefined,
});

const withoutEmptyBoxes = (task: Task) => {
  const copy: Task = { ...task };
  if (Array.isArray(copy.blockIds) && copy.blockIds.length === 0) delete copy.blockIds;
  return copy;
};

/** The candidate of the actions on the context's workspace, checked in the zone `timeZone`. */
export function buildCandidate(context: ToolContext, actions: unknown[], timeZone: string): BuiltCandidate {
  if (actions.length === 0 || actions.length > MAX_ACTIONS) fail('ACTION_LIMIT');
  const { grant, workspace: original, now } = context;
  const start = normalizeWorkspace(rebuildNoteLinks(original));
  let lastId = '';
  const newId = () => (lastId = context.services.newId());
  const applier = createProposalApplier({
    now: () => now,
    id: newId,
    projectColors: PROJECT_COLORS,
    noteEditContext: { untitledTitle: UNTITLED_NOTE, updatedAt: () => new Date(now).toISOString() },
  });
  const today = localDate(new Date(now));
  let ws = start;
  const targets = new Set<string>();
  const references = new Map<string, string>();
  const checks: Promise<void>[] = [];

  for (const raw of actions) {
    const { action, type, fields } = shapeOf(raw);
    const prefix = type.slice(0, type.indexOf('.'));
    const kind: ItemKind = KIND_OF_PREFIX[prefix] ?? 'blocks';
    const creation = type.endsWith('.create') || type === 'daily.append';
    let actionId = '';

    if (!creation) {
      if (typeof action.id !== 'string' || action.id === '') fail('INVALID_ARGUMENT');
      const target = action.id as string;
      const key = JSON.stringify([kind, target]);
      if (targets.has(key)) fail('DUPLICATE_TARGET');
      targets.add(key);
      requireKindScope(grant, kind, 'read');
      requireAllowed(grant, kind, target);
      const handle = context.state.ledger.handles.find(
        (h) =>
          h.id === action.readHandle &&
          h.connectionId === grant.id &&
          h.kind === kind &&
          h.targetId === target &&
          h.grantRevision === grant.revision &&
          h.epoch === context.epoch &&
          h.expiresAt > now &&
          (type !== 'note.replace' || h.complete),
      );
      if (!handle) fail('READ_REQUIRED');
      const current = present(original, kind, target);
      const check = digestOf(current).then((digest) => {
        if (current === undefined || digest !== handle!.digest) fail('READ_STALE');
      });
      // Settled by the caller; a later action's own failure must not leave it unobserved.
      check.catch(() => undefined);
      checks.push(check);
      actionId = target;
    }

    const given: Fields = { ...(fields ?? {}) };
    if (typeof given.projectId === 'string' && given.projectId.startsWith('$')) {
      const resolved = references.get(given.projectId.slice(1));
      if (resolved === undefined) fail('UNRESOLVED_REFERENCE');
      given.projectId = resolved;
    }

    if (kind === 'tasks' || kind === 'projects' || kind === 'notes') {
      if (fields === undefined) fail('INVALID_ACTION');
      let change: Record<string, Fields[]>;
      if (type === 'task.create') change = { tasks: [given] };
      else if (type === 'task.update') change = { taskUpdates: [{ ...given, id: actionId }] };
      else if (type === 'project.create') change = { projects: [given] };
      else if (type === 'project.update') change = { projectUpdates: [{ ...given, id: actionId }] };
      else if (type === 'note.create') change = { notes: [given] };
      else if (type === 'note.append') change = { noteUpdates: [{ append: given.append, id: actionId }] };
      else {
        if (typeof given.body !== 'string') fail('INVALID_ACTION');
        const note = present(ws, 'notes', actionId) as Fields | undefined;
        change = {
          noteUpdates: [
            {
              body: given.body,
              ...(given.title !== undefined ? { title: given.title } : {}),
              id: actionId,
              expectedBody: typeof note?.body === 'string' ? note.body : '',
            },
          ],
        };
      }
      const parsed = parseProposalChanges(change);
      if (!parsed || droppedKey(change, parsed)) fail('INVALID_ACTION');
      ws = { ...ws, ...applier.applyWorkspace(ws, parsed!, today) };
      if (creation) actionId = lastId;
    } else if (type === 'daily.append') {
      if (!isCalendarDate(action.date) || typeof action.text !== 'string' || action.text.length > 10_000)
        fail('INVALID_ARGUMENT');
      const date = action.date as string;
      const line: DailyLine = { id: newId(), text: action.text as string, indent: 0 };
      ws = setDailyLines(ws, date, [...dailyLines(ws.dailyNotes, date), line]);
      actionId = dailyLineId(date, line.id);
    } else if (type === 'daily.update_block') {
      if (typeof action.text !== 'string' || action.text.length > 10_000) fail('INVALID_ARGUMENT');
      const [date, lineId] = parseDailyLineId(actionId) ?? fail('NOT_FOUND');
      const lines = dailyLines(ws.dailyNotes, date);
      const at = lines.findIndex((line) => line.id === lineId);
      if (at < 0) fail('NOT_FOUND');
      if (lines[at].todo !== undefined || lines[at].taskId !== undefined) fail('TASK_SOURCE_REQUIRES_TASK_UPDATE');
      const next = [...lines];
      next[at] = { ...lines[at], text: action.text as string };
      ws = setDailyLines(ws, date, next);
    } else {
      ws = applyEvent(ws, type, actionId, given, timeZone, newId);
      if (creation) actionId = lastId;
    }

    if (typeof action.clientRef === 'string') {
      if (references.has(action.clientRef)) fail('DUPLICATE_REFERENCE');
      references.set(action.clientRef, actionId);
    }
  }

  const derived = deriveNoteTasks(ws);
  const recomputed = recomputeTaskScheduling(derived, today);
  // What the recomputation says of the workspace as it was: a task whose
  // scheduling the actions did not change keeps its record, so a state the
  // workspace already held is not handed to the client as its change.
  const startScheduling = new Map(
    recomputeTaskScheduling(start, today).tasks.map((task) => [task.id, schedulingOf(task)]),
  );
  const tasks = recomputed.tasks.map((task, i) => {
    const before = derived.tasks[i];
    const unchanged =
      sameItem(withoutEmptyBoxes(task), withoutEmptyBoxes(before)) ||
      (startScheduling.has(task.id) && sameItem(startScheduling.get(task.id), schedulingOf(task)));
    return unchanged && startScheduling.has(task.id) ? before : task;
  });
  const finished = normalizeWorkspace({ ...recomputed, tasks });
  const candidate = keepUnchanged(original, start, finished);
  return {
    candidate,
    changes: workspaceChanges(original, candidate),
    references: Object.fromEntries(references),
    readChecks: Promise.all(checks).then(() => undefined),
  };
}

/** Whether the parser dropped a key that the change gave. */
function droppedKey(given: Record<string, Fields[]>, parsed: ProposalChange): boolean {
  const [key, items] = Object.entries(given)[0];
  const kept = (parsed as Record<string, Fields[]>)[key];
  return items.some((item, i) => Object.keys(item).some((field) => !(field in (kept[i] ?? {}))));
}

function applyEvent(
  ws: ItemSet,
  type: string,
  targetId: string,
  fields: Fields,
  timeZone: string,
  newId: () => string,
): ItemSet {
  let target: Block | undefined;
  if (type !== 'event.create') {
    target = ws.blocks.find((block) => block.id === targetId);
    if (!target) return fail('NOT_FOUND');
    const repeats = target.repeat !== undefined && target.repeat !== null && target.repeat !== 'none';
    if (!isLocalTimebox(target) || repeats || (typeof target.taskId === 'string' && target.taskId !== ''))
      fail('DEVICE_CALENDAR_ADAPTER_REQUIRED');
  }
  if (type === 'event.delete') return { ...ws, blocks: ws.blocks.filter((block) => block.id !== targetId) };
  const block = {
    category: 'focus',
    ...target,
    ...fields,
    id: target?.id ?? newId(),
    status: 'confirmed',
  } as Block;
  if (!CATEGORIES.includes(block.category)) fail('INVALID_ARGUMENT');
  if (block.allDay !== undefined && typeof block.allDay !== 'boolean') fail('INVALID_ARGUMENT');
  validateTimebox(block, timeZone); // its own code (TITLE_EMPTY, TIME_INVALID, ...) reaches the client
  const blocks = target ? ws.blocks.map((b) => (b.id === targetId ? block : b)) : [...ws.blocks, block];
  return { ...ws, blocks };
}
