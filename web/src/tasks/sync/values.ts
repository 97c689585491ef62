// Synced values of local tasks and remote items, their fingerprints and the three-way merge.
import type { Task } from '../../workspace/records';
import type { RemoteItem, SyncValue, TaskProvider } from './types';

const APPLE_TAG = /\s*#AppleReminders(?=\s|$)/g;

export function isoInstant(value: string | null | undefined): string | null {
  if (value === null || value === undefined || value === '') return null;
  const time = Date.parse(value);
  return Number.isNaN(time) ? null : new Date(time).toISOString();
}

function syncValue(fields: Omit<SyncValue, 'recurrenceRules'>, recurrenceRules?: unknown): SyncValue {
  const value = {
    title: fields.title,
    notes: fields.notes,
    due: fields.due,
    priority: fields.priority,
    completed: fields.completed,
    remindAt: fields.remindAt,
  };
  return recurrenceRules === undefined ? value : { recurrenceRules, ...value };
}

export function localValue(task: Task): SyncValue {
  return syncValue(
    {
      title: task.title.replace(APPLE_TAG, '').trim(),
      notes: task.notes ?? '',
      due: task.due ?? null,
      priority: task.priority ?? 0,
      completed: task.status === 'done',
      remindAt: isoInstant(task.remindAt),
    },
    task.recurrenceRules,
  );
}

/** A remote item's value; recurrence rules travel only where the item carries some (Apple Reminders). */
export function itemValue(item: RemoteItem): SyncValue {
  const rules = item.recurrenceRules;
  return syncValue(
    {
      title: item.title,
      notes: item.notes ?? '',
      due: item.due ?? null,
      priority: item.priority ?? 0,
      completed: item.completed,
      remindAt: isoInstant(item.remindAt),
    },
    Array.isArray(rules) && rules.length > 0 ? rules : undefined,
  );
}

export function sameValue(a: SyncValue, b: SyncValue): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** The local task as it stood when both sides last agreed, as one text. */
export function localFingerprint(task: Task): string {
  return JSON.stringify([
    localValue(task),
    task.projectId,
    task.parentId ?? null,
    task.hours,
    task.status,
    task.inboxStage ?? null,
    task.blockId ?? null,
    task.blockIds ?? [],
    task.doneOn ?? null,
    task.noteSource?.date ?? null,
    task.noteSource?.lineId ?? null,
  ]);
}

const MERGED_FIELDS = ['title', 'notes', 'due', 'priority', 'completed', 'remindAt'] as const;

function same(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/** Three-way merge: the remote value, with every field the local side changed taken from it. */
export function mergeValues(
  baseline: SyncValue,
  local: SyncValue,
  remote: SyncValue,
): { value: SyncValue; conflicts: number } {
  const value: SyncValue = { ...remote };
  let conflicts = 0;
  const take = (key: keyof SyncValue) => {
    if (same(local[key], baseline[key])) return;
    if (!same(remote[key], baseline[key]) && !same(remote[key], local[key])) conflicts += 1;
    (value as unknown as Record<string, unknown>)[key] = local[key];
  };
  if (local.recurrenceRules !== undefined || baseline.recurrenceRules !== undefined) take('recurrenceRules');
  for (const key of MERGED_FIELDS) take(key);
  return { value: syncValue(value, value.recurrenceRules), conflicts };
}

function priorityClass(priority: number): number {
  if (priority >= 1 && priority <= 4) return 1;
  if (priority >= 6 && priority <= 9) return 9;
  return priority === 5 ? 5 : 0;
}

function dateOf(due: string | null): string | null {
  return due === null ? null : due.slice(0, 10);
}

/** Whether the service carries the reminder time for this value. */
function syncsReminder(provider: TaskProvider, value: SyncValue): boolean {
  return provider === 'microsoft-todo' || (provider === 'dida' && value.due !== null);
}

/** A remote value read against the link's baseline: what the service can not hold stays as agreed. */
export function normalizeRemote(provider: TaskProvider, remote: SyncValue, baseline: SyncValue | undefined): SyncValue {
  if (!baseline) return remote;
  const value = syncValue(remote, baseline.recurrenceRules);
  if (provider === 'google-tasks') value.priority = baseline.priority;
  if (provider === 'microsoft-todo' && priorityClass(value.priority) === priorityClass(baseline.priority)) {
    value.priority = baseline.priority;
  }
  if (!syncsReminder(provider, remote)) value.remindAt = baseline.remindAt;
  if ((provider === 'microsoft-todo' || provider === 'google-tasks') && value.due !== null) {
    if (baseline.due !== null && dateOf(baseline.due) === dateOf(value.due)) value.due = baseline.due;
  }
  return value;
}

/** Whether a merged value already matches the cached item, as far as the service holds it. */
export function matchesRemote(provider: TaskProvider, merged: SyncValue, remote: SyncValue): boolean {
  const datePrecision = provider === 'microsoft-todo' || provider === 'google-tasks';
  const a = { ...merged, recurrenceRules: undefined };
  const b = { ...remote, recurrenceRules: undefined };
  if (datePrecision) {
    a.due = dateOf(a.due);
    b.due = dateOf(b.due);
  }
  if (provider === 'google-tasks') b.priority = a.priority;
  if (provider === 'microsoft-todo' && priorityClass(a.priority) === priorityClass(b.priority)) b.priority = a.priority;
  if (!syncsReminder(provider, merged)) b.remindAt = a.remindAt;
  return same(a, b);
}

/** The value as the service's "save" takes it: the item's fields without recurrence rules. */
export function fieldsOf(value: SyncValue): Omit<SyncValue, 'recurrenceRules'> {
  return {
    title: value.title,
    notes: value.notes,
    due: value.due,
    priority: value.priority,
    completed: value.completed,
    remindAt: value.remindAt,
  };
}
