// The tools that read: context, calendars, timeboxes, free time, planning,
// tasks, projects, notes, focus, operations, and opening an item in the view.
import { expandLocalRepeats } from '../calendar/blocks/localRepeats';
import type { TimeBlock } from '../calendar/blocks/timeBlock';
import { addDays, daysBetween } from '../calendar/dates';
import { digestOf } from '../workspace/canonicalJson';
import { dailyLineId, type ItemKind } from '../workspace/itemChanges';
import { isPlainObject, type Block } from '../workspace/records';
import {
  allowsResource,
  hasScope,
  isAllowed,
  isLocalTimebox,
  requireAllowed,
  requireKindScope,
  requireScope,
} from './access';
import type { ToolContext } from './context';
import { fail } from './errors';
import { page } from './frame';
import { addHandle } from './ledger';
import { changeSetOf } from './changeSetLookup';
import { publicChangeSet } from './records';

type Args = Record<string, unknown>;
type Item = Record<string, unknown>;

export const NOTE_PAGE_CHARACTERS = 10_000;
const EXCERPT_CHARACTERS = 160;
const QUERY_LIMIT = 200;
const LISTED_LINES = 50;
const FOCUS_RECORDS = 50;
const PLAN_MESSAGE_LIMIT = 4000;
const COVERAGE_MESSAGE = 'Explicit localTimeboxesOnly and full local calendar visibility are required.';
export const DAILY_EDIT_INSTRUCTIONS =
  'Read this daily page again with blockId; use targetId and readHandle in daily.update_block.';
const PLAN_LABELS = {
  workout: 'Workout',
  share: 'Share',
  timebox: 'Timebox',
  part: '{title} {index}',
  wrapUp: 'Wrap up {title}',
};

const localBlocks = (context: ToolContext) => context.workspace.blocks.filter(isLocalTimebox);
const calendarVisible = (context: ToolContext) => allowsResource(context.grant, 'calendar', 'local');

function listOf(list: readonly unknown[], id: string): Item | undefined {
  return list.find((item): item is Item => isPlainObject(item) && item.id === id);
}

/** Finds an item the grant may read (read scope, resource, existence) and stores a handle on it. */
async function readItem(context: ToolContext, kind: ItemKind, id: string): Promise<{ item: Item; handle: string }> {
  requireKindScope(context.grant, kind, 'read');
  requireAllowed(context.grant, kind, id);
  const item = listOf(context.workspace[kind as 'tasks'], id);
  if (!item) return fail('NOT_FOUND');
  const handle = addHandle(context, { kind, targetId: id, digest: await digestOf(item), complete: true });
  return { item, handle: handle.id };
}

function range(args: Args): { start: string; end: string } {
  const start = args.startDate as string;
  const end = args.endDate as string;
  const days = daysBetween(start, end);
  if (days < 0 || days > 30) fail('DATE_RANGE_LIMIT');
  return { start, end };
}

function expanded(blocks: Block[], start: string, end: string): TimeBlock[] {
  return expandLocalRepeats(blocks as TimeBlock[], start, addDays(end, 1)).filter(
    (block) => block.date >= start && block.date <= end,
  );
}

const byTime = (a: TimeBlock, b: TimeBlock) =>
  a.date < b.date ? -1 : a.date > b.date ? 1 : (a.allDay ? 0 : a.startMin) - (b.allDay ? 0 : b.startMin);

function requireFullLocalCalendar(context: ToolContext, args: Args): void {
  requireScope(context.grant, 'calendar.read');
  if (args.localTimeboxesOnly !== true || context.grant.resources.calendar !== '*')
    fail('COVERAGE_INCOMPLETE', COVERAGE_MESSAGE);
}

function searchText(args: Args): string {
  const query = typeof args.query === 'string' ? args.query : '';
  if (Array.from(query).length > QUERY_LIMIT) fail('INVALID_ARGUMENT');
  return query.toLowerCase();
}

const firstCharacters = (text: string, count: number) => Array.from(text).slice(0, count).join('');

export const readTools: Record<string, (context: ToolContext, args: Args) => Promise<unknown>> = {
  async zarp_get_context(context) {
    const { grant } = context;
    return {
      scopes: grant.scopes,
      resources: grant.resources,
      deviceId: grant.deviceId,
      timeZone: context.services.timeZone(),
      coverage:
        context.source === 'synced'
          ? { externalCalendars: 'unavailable', offlineEdits: 'unknown' }
          : { externalCalendars: 'device-adapter-required' },
    };
  },

  async zarp_list_calendars(context) {
    requireScope(context.grant, 'calendar.read');
    const items = calendarVisible(context)
      ? [
          {
            id: 'local',
            title: 'Zarp Calendar',
            source: context.source,
            writable: hasScope(context.grant, 'calendar.apply'),
          },
        ]
      : [];
    return { items, coverage: { externalCalendars: 'device-adapter-required' } };
  },

  async zarp_list_events(context, args) {
    requireScope(context.grant, 'calendar.read');
    const { start, end } = range(args);
    const blocks = calendarVisible(context) ? localBlocks(context) : [];
    const items = expanded(blocks, start, end)
      .sort(byTime)
      .map((block) => ({
        id: block.id,
        seriesId: block.localSeriesId,
        title: block.title,
        date: block.date,
        startMin: block.startMin,
        endMin: block.endMin,
        allDay: block.allDay === true,
      }));
    const listed = await page(context, 'zarp_list_events', args, items);
    for (const item of listed.items as Item[]) {
      const seriesId = (item.seriesId as string | undefined) ?? (item.id as string);
      const series = listOf(context.workspace.blocks, seriesId);
      const handle = addHandle(context, {
        kind: 'blocks',
        targetId: seriesId,
        digest: await digestOf(series),
        complete: true,
      });
      item.readHandle = handle.id;
    }
    return { ...listed, coverage: { externalCalendars: 'unavailable' } };
  },

  async zarp_find_free_time(context, args) {
    requireFullLocalCalendar(context, args);
    const { start, end } = range(args);
    const duration = typeof args.durationMin === 'number' ? args.durationMin : 30;
    const occurrences = expanded(localBlocks(context), start, end);
    const gaps: { date: string; startMin: number; endMin: number }[] = [];
    for (let date = start; date <= end; date = addDays(date, 1)) {
      const intervals = occurrences
        .filter((block) => block.date === date)
        .map((block) => (block.allDay ? [0, 1440] : [block.startMin, block.endMin]))
        .sort((a, b) => a[0] - b[0]);
      let cursor = 0;
      for (const [from, to] of [...intervals, [1440, 1440]]) {
        if (from - cursor >= duration) gaps.push({ date, startMin: cursor, endMin: from });
        cursor = Math.max(cursor, to);
      }
    }
    const listed = await page(context, 'zarp_find_free_time', args, gaps);
    return { ...listed, coverage: { localTimeboxesOnly: true, externalCalendars: 'unknown' } };
  },

  async zarp_plan_schedule(context, args) {
    requireFullLocalCalendar(context, args);
    requireScope(context.grant, 'tasks.read');
    requireScope(context.grant, 'projects.read');
    const { grant, workspace } = context;
    const projects = workspace.projects.filter((project) => isAllowed(grant, 'projects', project.id));
    const tasks = workspace.tasks
      .filter((task) => isAllowed(grant, 'tasks', task.id))
      .map((task) => (isAllowed(grant, 'projects', task.projectId) ? task : { ...task, projectId: '' }));
    const plan = await context.services.localPlan({
      schemaVersion: 1,
      message: firstCharacters(args.message as string, PLAN_MESSAGE_LIMIT),
      today: (args.today as string).slice(0, 10),
      blocks: localBlocks(context),
      tasks,
      projects,
      labels: PLAN_LABELS,
    });
    return { plan, coverage: { localTimeboxesOnly: true, externalCalendars: 'unknown' }, writes: false };
  },

  async zarp_search_tasks(context, args) {
    requireScope(context.grant, 'tasks.read');
    const query = searchText(args);
    const items = context.workspace.tasks
      .filter((task) => isAllowed(context.grant, 'tasks', task.id) && task.title.toLowerCase().includes(query))
      .map((task) => ({ id: task.id, title: task.title, status: task.status }));
    return page(context, 'zarp_search_tasks', args, items);
  },

  async zarp_get_task(context, args) {
    const { item, handle } = await readItem(context, 'tasks', args.id as string);
    const data: Item = { id: item.id, title: item.title, status: item.status, hours: item.hours };
    if (
      typeof item.projectId === 'string' &&
      item.projectId !== '' &&
      isAllowed(context.grant, 'projects', item.projectId)
    )
      data.projectId = item.projectId;
    data.readHandle = handle;
    return data;
  },

  async zarp_list_projects(context, args) {
    requireScope(context.grant, 'projects.read');
    const items = context.workspace.projects
      .filter((project) => isAllowed(context.grant, 'projects', project.id))
      .map((project) => ({
        id: project.id,
        name: project.name,
        due: project.due,
        weeklyGoalHours: project.weeklyGoalHours,
        archived: project.archived,
      }));
    const listed = await page(context, 'zarp_list_projects', args, items);
    for (const item of listed.items as Item[]) {
      const project = listOf(context.workspace.projects, item.id as string);
      item.readHandle = addHandle(context, {
        kind: 'projects',
        targetId: item.id as string,
        digest: await digestOf(project),
        complete: true,
      }).id;
    }
    return listed;
  },

  async zarp_search_notes(context, args) {
    requireScope(context.grant, 'notes.read');
    const query = searchText(args);
    const items: Item[] = [];
    for (const note of context.workspace.notes) {
      if (!isPlainObject(note) || typeof note.id !== 'string' || !isAllowed(context.grant, 'notes', note.id)) continue;
      const title = typeof note.title === 'string' ? note.title : '';
      const body = typeof note.body === 'string' ? note.body : '';
      if (!`${title}\n${body}`.toLowerCase().includes(query)) continue;
      items.push({ id: note.id, title, excerpt: firstCharacters(body, EXCERPT_CHARACTERS) });
    }
    return page(context, 'zarp_search_notes', args, items);
  },

  zarp_read_note: readNote,

  async zarp_get_focus(context) {
    requireScope(context.grant, 'focus.read');
    if (context.source !== 'device') fail('DEVICE_OFFLINE');
    const focus = context.services.pluginSnapshot()?.['zarp.pomodoro'];
    if (!isPlainObject(focus)) return fail('FOCUS_NOT_AUTHORIZED');
    const records = Array.isArray(focus.records) ? (focus.records as unknown[]) : [];
    return { timer: focus.timer ?? null, records: records.slice(-FOCUS_RECORDS) };
  },

  async zarp_get_operation(context, args) {
    requireScope(context.grant, 'operations.read');
    const operation = context.state.ledger.operations.find(
      (o) => o.id === args.operationId && o.connectionId === context.grant.id,
    );
    return operation ? structuredClone(operation) : fail('NOT_FOUND');
  },

  async zarp_list_operations(context, args) {
    requireScope(context.grant, 'operations.read');
    const operations = context.state.ledger.operations.filter((o) => o.connectionId === context.grant.id);
    return page(context, 'zarp_list_operations', args, structuredClone(operations));
  },

  async zarp_get_change_set(context, args) {
    return publicChangeSet(changeSetOf(context, args.changeSetId as string));
  },

  async zarp_open_item(context, args) {
    requireScope(context.grant, 'ui.open');
    const kind = args.kind as ItemKind;
    const id = args.id as string;
    if (!['tasks', 'projects', 'notes', 'blocks'].includes(kind)) fail('INVALID_ARGUMENT');
    const item = listOf(context.workspace[kind as 'tasks'], id);
    if (kind === 'blocks' && item && !isLocalTimebox(item)) fail('DEVICE_CALENDAR_ADAPTER_REQUIRED');
    requireKindScope(context.grant, kind, 'read');
    if (!item || !isAllowed(context.grant, kind, id)) fail('RESOURCE_FORBIDDEN');
    if (context.source !== 'device') fail('DEVICE_OFFLINE');
    context.opened = { kind, id };
    return { opened: true };
  },
};

async function readNote(context: ToolContext, args: Args): Promise<unknown> {
  requireScope(context.grant, 'notes.read');
  const id = args.id as string;
  const blockId = args.blockId as string | undefined;
  const note = listOf(context.workspace.notes, id);
  let kind: ItemKind = 'notes';
  let targetId = id;
  let title: string;
  let body: string;
  let read: unknown;
  let daily: { date: string; lines: Item[] } | undefined;
  if (note && blockId === undefined) {
    title = typeof note.title === 'string' ? note.title : '';
    body = typeof note.body === 'string' ? note.body : '';
    read = note;
  } else {
    const date = id.startsWith('daily:') ? id.slice('daily:'.length) : '';
    const page = context.workspace.dailyNotes[date];
    if (note || !Array.isArray(page)) return fail('NOT_FOUND');
    const lines = (page as unknown[]).filter(isPlainObject);
    daily = { date, lines };
    title = date;
    if (blockId !== undefined) {
      const line = lines.find((l) => l.id === blockId);
      if (!line) return fail('NOT_FOUND');
      kind = 'dailyLines';
      targetId = dailyLineId(date, blockId);
      body = typeof line.text === 'string' ? line.text : '';
      read = line;
    } else {
      body = lines.map((line) => (typeof line.text === 'string' ? line.text : '')).join('\n');
      read = page;
    }
  }
  requireAllowed(context.grant, kind, targetId);
  const digest = await digestOf(read);
  const characters = Array.from(body);
  const wholePage = daily !== undefined && blockId === undefined;

  let handle;
  if (args.cursor !== undefined) {
    handle = context.state.ledger.handles.find((h) => h.id === args.cursor);
    if (
      !handle ||
      handle.connectionId !== context.grant.id ||
      handle.kind !== kind ||
      handle.targetId !== targetId ||
      handle.grantRevision !== context.grant.revision ||
      handle.digest !== digest ||
      handle.expiresAt <= context.now ||
      handle.nextOffset === undefined
    )
      return fail('CURSOR_STALE');
  } else {
    handle = addHandle(context, { kind, targetId, digest, complete: false });
  }
  const start = handle.nextOffset ?? 0;
  const end = Math.min(start + NOTE_PAGE_CHARACTERS, characters.length);
  const reachedEnd = end >= characters.length;
  // A whole daily page can be paged through but not replaced.
  handle.complete = reachedEnd && !wholePage;
  if (reachedEnd) delete handle.nextOffset;
  else handle.nextOffset = end;

  const data: Item = {
    id,
    title,
    body: characters.slice(start, end).join(''),
    totalCharacters: characters.length,
  };
  if (!wholePage) data.readHandle = handle.id;
  if (!reachedEnd) data.nextCursor = handle.id;
  if (daily) {
    if (blockId !== undefined) {
      data.blockId = blockId;
      data.targetId = targetId;
    } else {
      data.blocks = daily.lines.slice(0, LISTED_LINES).map((line) => line.id);
      data.blockListTruncated = daily.lines.length > LISTED_LINES;
    }
    data.editInstructions = DAILY_EDIT_INSTRUCTIONS;
  }
  return data;
}
