// The inline editor's draft of one task: typed values by field, the task as it
// was at each field's first edit, and the conflicts with changes made elsewhere
// meanwhile (a task service, the cloud, the assistant), so neither side is lost.
import type { Task } from '../../workspace/records';
import { parse, titleWithTags } from '../capture';

export const DRAFT_FIELDS = ['title', 'hours', 'projectId', 'notes', 'due', 'priority', 'remindAt'] as const;
export type DraftField = (typeof DRAFT_FIELDS)[number];

/** The task's editable fields as text; the due date and time count as one field. */
export interface DraftValues {
  title: string;
  hours: string;
  projectId: string;
  notes: string;
  dueDate: string;
  dueTime: string;
  priority: string;
  remindAt: string;
}

export interface TaskEditDraft {
  taskId: string;
  defaults: DraftValues;
  raw: Partial<DraftValues>;
  /** Per edited field: the task's values at the first edit. */
  baseline: Partial<Record<DraftField, DraftValues>>;
  composing: ReadonlySet<DraftField>;
  hoursEdited: boolean;
}

export const EDIT_ERRORS = {
  composing: '任务内容正在编辑，请完成或取消编辑后再确认或撤销。',
  deleted: '这个任务已被删除，当前草稿尚未保存。',
  conflict: '任务的同一字段已在其他地方修改，当前草稿尚未保存。请载入冲突字段的最新内容后继续编辑。',
} as const;

function pad(n: number): string {
  return String(n).padStart(2, '0');
}

function localInput(iso: string | undefined): string {
  if (!iso) return '';
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return '';
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

export function valuesOf(task: Task): DraftValues {
  const due = task.due ?? '';
  return {
    title: task.title,
    hours: String(task.hours ?? 1),
    projectId: task.projectId,
    notes: task.notes ?? '',
    dueDate: due.slice(0, 10),
    dueTime: due.slice(11, 16),
    priority: String(task.priority ?? 0),
    remindAt: localInput(task.remindAt),
  };
}

const FIELD_KEYS: Record<DraftField, (keyof DraftValues)[]> = {
  title: ['title'],
  hours: ['hours'],
  projectId: ['projectId'],
  notes: ['notes'],
  due: ['dueDate', 'dueTime'],
  priority: ['priority'],
  remindAt: ['remindAt'],
};

function fieldOf(key: keyof DraftValues): DraftField {
  return key === 'dueDate' || key === 'dueTime' ? 'due' : key;
}

export function createDraft(task: Task): TaskEditDraft {
  return { taskId: task.id, defaults: valuesOf(task), raw: {}, baseline: {}, composing: new Set(), hoursEdited: false };
}

/** What the card shows: typed values over the task's current ones. */
export function shownValues(draft: TaskEditDraft, task: Task | undefined): DraftValues {
  return { ...(task ? valuesOf(task) : draft.defaults), ...draft.raw };
}

function sameField(field: DraftField, a: DraftValues, b: DraftValues): boolean {
  return FIELD_KEYS[field].every((key) => a[key] === b[key]);
}

function setValue(draft: TaskEditDraft, task: Task, key: keyof DraftValues, value: string): TaskEditDraft {
  const field = fieldOf(key);
  const raw = { ...draft.raw, [key]: value };
  const baseline = { ...draft.baseline };
  const base = baseline[field] ?? valuesOf(task);
  const typed = { ...base, ...raw };
  if (sameField(field, typed, base)) {
    for (const each of FIELD_KEYS[field]) delete raw[each];
    delete baseline[field];
  } else {
    baseline[field] = base;
  }
  return { ...draft, raw, baseline };
}

/** Stores a typed value; a title's duration fills the hours unless they were typed by hand. */
export function changeDraft(draft: TaskEditDraft, task: Task, key: keyof DraftValues, value: string): TaskEditDraft {
  let next = setValue(draft, task, key, value);
  if (key === 'hours') next = { ...next, hoursEdited: true };
  if (key === 'title' && !next.hoursEdited) {
    const minutes = parse(value, 'task', true).durationMinutes;
    if (minutes !== null) next = setValue(next, task, 'hours', String(minutes / 60));
  }
  return next;
}

export function setComposing(draft: TaskEditDraft, field: DraftField, composing: boolean): TaskEditDraft {
  const set = new Set(draft.composing);
  if (composing) set.add(field);
  else set.delete(field);
  return { ...draft, composing: set };
}

export function isDirty(draft: TaskEditDraft): boolean {
  return Object.keys(draft.baseline).length > 0;
}

/** Fields the draft and the registry hold: edited or being composed. */
export function heldFields(draft: TaskEditDraft): DraftField[] {
  return DRAFT_FIELDS.filter((field) => draft.baseline[field] !== undefined || draft.composing.has(field));
}

/** Fields changed elsewhere since their first edit, to something other than what was typed. */
export function conflictingFields(draft: TaskEditDraft, task: Task): DraftField[] {
  const current = valuesOf(task);
  const typed = shownValues(draft, task);
  return DRAFT_FIELDS.filter((field) => {
    const base = draft.baseline[field];
    return base !== undefined && !sameField(field, current, base) && !sameField(field, current, typed);
  });
}

/** Drops the typed values of the conflicting fields, so the task's current values show. */
export function loadLatest(draft: TaskEditDraft, task: Task): TaskEditDraft {
  const raw = { ...draft.raw };
  const baseline = { ...draft.baseline };
  for (const field of conflictingFields(draft, task)) {
    for (const key of FIELD_KEYS[field]) delete raw[key];
    delete baseline[field];
  }
  return { ...draft, raw, baseline };
}

export type SubmitResult = { ok: true; patch: Partial<Task> } | { ok: false; error: string };

function dueText(values: DraftValues, former: string | undefined): string | undefined {
  if (values.dueDate === '') return undefined;
  if (values.dueTime === '') return values.dueDate;
  const formerTime = former?.slice(11, 16);
  if (former && former.length > 16 && formerTime === values.dueTime) return `${values.dueDate}T${former.slice(11)}`;
  const zone = former && former.length > 19 ? former.slice(19).replace(/^\.\d+/, '') : '';
  return `${values.dueDate}T${values.dueTime}:00${zone}`;
}

/** The changes to write: for each edited field, the typed value where it differs from the task. */
export function submitDraft(draft: TaskEditDraft, task: Task | undefined): SubmitResult {
  if (draft.composing.size > 0) return { ok: false, error: EDIT_ERRORS.composing };
  if (!task) return { ok: false, error: EDIT_ERRORS.deleted };
  if (conflictingFields(draft, task).length > 0) return { ok: false, error: EDIT_ERRORS.conflict };
  const typed = shownValues(draft, task);
  const current = valuesOf(task);
  const patch: Partial<Task> = {};
  for (const field of DRAFT_FIELDS) {
    if (draft.baseline[field] === undefined || sameField(field, typed, current)) continue;
    if (field === 'title') {
      const title = titleWithTags(parse(typed.title, 'task', true));
      patch.title = title === '' ? typed.title.trim() : title;
    } else if (field === 'hours') patch.hours = Math.max(0, Number(typed.hours) || 0);
    else if (field === 'projectId') patch.projectId = typed.projectId;
    else if (field === 'notes') patch.notes = typed.notes;
    else if (field === 'priority') patch.priority = Number(typed.priority) || 0;
    else if (field === 'due') patch.due = dueText(typed, task.due);
    else if (field === 'remindAt')
      patch.remindAt = typed.remindAt === '' ? undefined : new Date(typed.remindAt).toISOString();
  }
  return { ok: true, patch };
}
