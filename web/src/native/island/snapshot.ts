// The island's copy of the workspace: today's tasks with their steps, the
// journal, ideas, the focus timer and its records, today's events and a week
// of agenda (the IslandSnapshot without its revision, language and theme).
import type { FocusContribution } from '../../plugins/api';
import { externalEventsOf, type ExternalEvent } from '../../plugins/calendarTargets';
import type { FocusRecord, FocusTarget } from '../../plugins/builtin/pomodoro';
import { DEFAULT_FOCUS_SETTINGS } from '../../plugins/builtin/pomodoro';
import { dailyLines, type NoteLink } from '../../workspace/dailyNotes';
import { isPlainObject, type Block } from '../../workspace/records';
import type { WorkspaceState } from '../../workspace/state';

const CATEGORY_COLORS: Record<string, string> = {
  focus: '#3a6fd8',
  meeting: '#7a5bc7',
  life: '#3c9a5f',
  admin: '#d9772b',
};
const JOURNAL_LIMIT = 200;
const NOTE_TEXT_LIMIT = 2_000;

export interface IslandNote {
  id: string;
  text: string;
  at: string;
  links: NoteLink[];
  images: string[];
}

export interface IslandDayItem {
  id: string;
  title: string;
  startMin: number;
  endMin: number;
  allDay: boolean;
}

export interface IslandAgendaItem extends IslandDayItem {
  date: string;
  color: string;
}

export function localDate(ms: number): string {
  const d = new Date(ms);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function addDays(day: string, days: number): string {
  const [y, m, d] = day.split('-').map(Number);
  return localDate(new Date(y, m - 1, d + days, 12).getTime());
}

// --- the journal -------------------------------------------------------------

const TIME_PREFIX = /^(\d{1,2}):(\d{2})(?: |$)/;
const IMAGE_REFERENCE = /!\[[^\]\n]*\]\(zarp-image:([^)\s#]+)[^)\s]*\)/g;

/** The island's journal entries: the first lines of island journal entries, newest first, at most 200. */
export function islandJournalNotes(dailyNotes: Record<string, unknown>): IslandNote[] {
  const result: IslandNote[] = [];
  for (const day of Object.keys(dailyNotes).sort().reverse()) {
    const lines = dailyLines(dailyNotes, day);
    const entries: IslandNote[] = [];
    lines.forEach((line, index) => {
      if (!line.id.startsWith('island-') || line.id.includes('.')) return;
      const [y, m, d] = day.split('-').map(Number);
      let text = line.text;
      let moment = new Date(y, m - 1, d).getTime();
      let cut = 0;
      const prefix = TIME_PREFIX.exec(text);
      if (prefix) {
        cut = prefix[0].length;
        moment = new Date(y, m - 1, d, Number(prefix[1]), Number(prefix[2])).getTime();
        text = text.slice(cut);
      }
      let links = (line.links ?? [])
        .filter((l) => l.start >= cut)
        .map((l) => ({ ...l, start: l.start - cut, end: l.end - cut }));
      for (let i = index + 1; i < lines.length && lines[i].indent > line.indent; i += 1) {
        const shift = text.length + 1;
        text += `\n${lines[i].text}`;
        links.push(...(lines[i].links ?? []).map((l) => ({ ...l, start: l.start + shift, end: l.end + shift })));
      }
      const images: string[] = [];
      const replaced: { start: number; end: number }[] = [];
      text = text.replace(IMAGE_REFERENCE, (whole: string, id: string, offset: number) => {
        images.push(id);
        replaced.push({ start: offset, end: offset + whole.length });
        return '\uFFFC';
      });
      links = links
        .filter((l) => !replaced.some((r) => l.start < r.end && r.start < l.end))
        .map((l) => {
          const shift = replaced.filter((r) => r.end <= l.start).reduce((sum, r) => sum + 1 - (r.end - r.start), 0);
          return { ...l, start: l.start + shift, end: l.end + shift };
        });
      if (text.length > NOTE_TEXT_LIMIT) {
        const high = text.charCodeAt(NOTE_TEXT_LIMIT - 1);
        text = text.slice(0, high >= 0xd800 && high <= 0xdbff ? NOTE_TEXT_LIMIT - 1 : NOTE_TEXT_LIMIT);
      }
      const placeholders = [...text].filter((c) => c === '\uFFFC').length;
      entries.push({
        id: line.id,
        text,
        at: new Date(moment).toISOString(),
        links: links.filter((l) => l.end <= text.length),
        images: images.slice(0, placeholders),
      });
    });
    result.push(...entries.reverse());
    if (result.length >= JOURNAL_LIMIT) break;
  }
  return result.slice(0, JOURNAL_LIMIT);
}

// --- calendar items ------------------------------------------------------------

interface Connection {
  enabled: boolean;
  selectedIds: string[];
  account: string;
  calendars: { id: string; color?: string }[];
}

function connectionOf(state: WorkspaceState, provider: string | undefined): Connection | undefined {
  const value = provider ? state.connections[provider] : undefined;
  if (!isPlainObject(value)) return undefined;
  return {
    enabled: value.enabled === true,
    selectedIds: Array.isArray(value.selectedIds)
      ? value.selectedIds.filter((x): x is string => typeof x === 'string')
      : [],
    account: typeof value.account === 'string' ? value.account : '',
    calendars: Array.isArray(value.calendars) ? (value.calendars.filter(isPlainObject) as Connection['calendars']) : [],
  };
}

/** Accounts compare trimmed and, unless the text holds " @ ", lower-cased. */
function accountKey(text: string): string {
  const trimmed = text.trim();
  return trimmed.includes(' @ ') ? trimmed : trimmed.toLowerCase();
}

function visibleIn(connection: Connection | undefined, calendarId: string | undefined, account: unknown): boolean {
  if (!connection?.enabled || !connection.selectedIds.includes(calendarId ?? '')) return false;
  return typeof account !== 'string' || accountKey(account) === accountKey(connection.account);
}

function dayBlocks(state: WorkspaceState, day: string, sample: ReadonlySet<string>): Block[] {
  return state.blocks.filter(
    (b) =>
      !sample.has(b.id) &&
      b.status === 'confirmed' &&
      b.date === day &&
      (!b.calendarProvider || visibleIn(connectionOf(state, b.calendarProvider), b.calendarId, b.remoteAccount)),
  );
}

function dayEvents(state: WorkspaceState, day: string, blocks: Block[]): ExternalEvent[] {
  return externalEventsOf(state).filter(
    (e) =>
      e.date === day &&
      visibleIn(connectionOf(state, e.provider), e.calendarId, e.account) &&
      !blocks.some(
        (b) => b.calendarProvider === e.provider && b.calendarId === e.calendarId && b.remoteEventId === e.eventId,
      ),
  );
}

const item = (x: { id: string; title: string; startMin: number; endMin: number; allDay?: boolean }): IslandDayItem => ({
  id: x.id,
  title: x.title,
  startMin: x.allDay ? 0 : x.startMin,
  endMin: x.allDay ? 1440 : x.endMin,
  allDay: x.allDay === true,
});

export function islandDayEvents(
  state: WorkspaceState,
  day: string,
  sample: ReadonlySet<string> = new Set(),
): IslandDayItem[] {
  const blocks = dayBlocks(state, day, sample);
  return [...blocks.map(item), ...dayEvents(state, day, blocks).map(item)];
}

function calendarColor(state: WorkspaceState, provider: string | undefined, calendarId: string | undefined): string {
  if (!provider || !calendarId) return '';
  const color = connectionOf(state, provider)?.calendars.find((c) => c.id === calendarId)?.color;
  return typeof color === 'string' ? color : '';
}

export function islandAgenda(
  state: WorkspaceState,
  firstDay: string,
  days = 7,
  sample: ReadonlySet<string> = new Set(),
): IslandAgendaItem[] {
  const agenda: IslandAgendaItem[] = [];
  for (let i = 0; i < days; i += 1) {
    const date = addDays(firstDay, i);
    const blocks = dayBlocks(state, date, sample);
    const items: IslandAgendaItem[] = [
      ...blocks.map((b) => ({
        ...item(b),
        date,
        color:
          (typeof b.color === 'string' && b.color) ||
          calendarColor(state, b.calendarProvider, b.calendarId) ||
          CATEGORY_COLORS[b.category] ||
          '',
      })),
      ...dayEvents(state, date, blocks).map((e) => ({
        ...item(e),
        date,
        color: e.color || calendarColor(state, e.provider, e.calendarId),
      })),
    ];
    // Stable: all-day items first, then by start.
    items.sort((a, b) => Number(b.allDay) - Number(a.allDay) || a.startMin - b.startMin);
    agenda.push(...items);
  }
  return agenda;
}

// --- the snapshot ------------------------------------------------------------------

export interface SnapshotInputs {
  now: number;
  today: string;
  contribution?: FocusContribution;
  calendarGranted: boolean;
  sampleBlockIds?: ReadonlySet<string>;
}

// The island reads a round's task as `target.taskId`; the focus timer names
// its target by calendar id, "task:" and the task's id.
function taskIdOf(target: FocusTarget | null | undefined): string | undefined {
  return target?.id.startsWith('task:') ? target.id.slice('task:'.length) : undefined;
}

function withTaskTarget<T extends { target?: FocusTarget | null }>(item: T): T {
  const taskId = taskIdOf(item.target);
  return taskId && item.target ? { ...item, target: { ...item.target, taskId } } : item;
}

export function buildIslandSnapshot(state: WorkspaceState, inputs: SnapshotInputs) {
  const { now, today, contribution } = inputs;
  const sample = inputs.sampleBlockIds ?? new Set<string>();
  const enabled = contribution !== undefined;
  const focus = contribution?.focus;
  const records: FocusRecord[] = enabled ? (focus?.records ?? []) : [];
  const projects = new Map<string, string>();
  for (const p of state.projects) if (!projects.has(p.id)) projects.set(p.id, p.name);
  const todaysTasks = new Set(state.blocks.filter((b) => b.date === today && b.taskId).map((b) => b.taskId));
  const steps = new Map<string, { titles: string[]; ids: string[] }>();
  for (const t of state.tasks) {
    if (!t.parentId || t.status === 'done') continue;
    const entry = steps.get(t.parentId) ?? { titles: [], ids: [] };
    entry.titles.push(t.title);
    entry.ids.push(t.id);
    steps.set(t.parentId, entry);
  }
  const focusByTask = new Map<string, number>();
  for (const r of records) {
    const taskId = taskIdOf(r.target);
    if (taskId) focusByTask.set(taskId, (focusByTask.get(taskId) ?? 0) + r.durationMs);
  }
  const tasks = state.tasks.map((t) => {
    const due = typeof t.due === 'string' ? t.due : '';
    return {
      id: t.id,
      title: t.title,
      projectId: t.projectId,
      project: projects.get(t.projectId) ?? '',
      priority: typeof t.priority === 'number' ? t.priority : 2,
      estimate: Math.max(1, Math.floor(t.hours * 60 + 0.5)),
      due,
      overdue: due !== '' && due < today,
      done: t.status === 'done',
      today: due === today || todaysTasks.has(t.id),
      steps: steps.get(t.id)?.titles ?? [],
      stepIds: steps.get(t.id)?.ids ?? [],
      rememberedStep: typeof t.islandStepId === 'string' ? t.islandStepId : null,
      notes: '',
      focusMs: focusByTask.get(t.id) ?? 0,
    };
  });
  const timer = enabled ? (focus?.timer ?? null) : null;
  const todayRecords = records.filter((r) => localDate(r.endedAt) === localDate(now));
  return {
    tasks,
    notes: islandJournalNotes(state.dailyNotes),
    ideas: state.tasks.filter((t) => t.origin === 'idea').map((t) => t.title),
    enabled,
    calendarGranted: enabled && inputs.calendarGranted,
    timer: timer && {
      ...withTaskTarget(timer),
      deadline:
        timer.status === 'running' ? (timer.segmentStartedAt ?? now) + timer.durationMs - timer.elapsedMs : null,
      remainingMs: Math.max(
        0,
        timer.durationMs -
          timer.elapsedMs -
          (timer.status === 'running' ? Math.max(0, now - (timer.segmentStartedAt ?? now)) : 0),
      ),
    },
    lastResult: enabled && focus?.lastResult ? withTaskTarget(focus.lastResult) : null,
    lastRecord: records.length > 0 ? withTaskTarget(records[records.length - 1]) : null,
    settings: focus?.settings ?? DEFAULT_FOCUS_SETTINGS,
    rounds: todayRecords.length,
    focusMs: todayRecords.reduce((sum, r) => sum + r.durationMs, 0),
    events: islandDayEvents(state, today, sample),
    agenda: islandAgenda(state, today, 7, sample),
  };
}

export type IslandSnapshotBody = ReturnType<typeof buildIslandSnapshot>;
