// The fields of tasks that an editor holds: while the inline editor has typed
// into a field (or is composing text in it), writers other than that editor
// (the task sync, the cloud, the assistant) leave the field alone, so the
// user's edit and a change made elsewhere meet in the editor's conflict check
// instead of one silently replacing the other. Registrations live in this
// window only; a lease that is never renewed nor released lapses after a while,
// so an editor that vanished without closing does not hold a field for ever.
import type { Task } from './records';
import type { WorkspaceStore } from './store';

/** How long a registration holds without being renewed. */
export const EDIT_LEASE_MS = 10 * 60_000;

export interface TaskEditLease {
  /** Holds exactly these fields from now on (an empty list holds none) and renews the lease. */
  renew: (fields: readonly string[]) => void;
  /** Gives the fields back. */
  release: () => void;
}

interface Registration {
  taskId: string;
  fields: ReadonlySet<string>;
  expiresAt: number;
}

interface Registry {
  registrations: Set<Registration>;
  now: () => number;
}

const registries = new WeakMap<WorkspaceStore, Registry>();

function registryOf(store: WorkspaceStore): Registry {
  let registry = registries.get(store);
  if (!registry) {
    registry = { registrations: new Set(), now: () => Date.now() };
    registries.set(store, registry);
  }
  return registry;
}

/** Tests give the registry of a store their own clock. */
export function setEditRegistryClock(store: WorkspaceStore, now: () => number): void {
  registryOf(store).now = now;
}

/** Registers an editor of a task holding the given fields. */
export function beginTaskEdit(store: WorkspaceStore, taskId: string, fields: readonly string[]): TaskEditLease {
  const registry = registryOf(store);
  const registration: Registration = { taskId, fields: new Set(), expiresAt: 0 };
  const renew = (held: readonly string[]) => {
    registration.fields = new Set(held);
    registration.expiresAt = registry.now() + EDIT_LEASE_MS;
    if (held.length > 0) registry.registrations.add(registration);
    else registry.registrations.delete(registration);
  };
  renew(fields);
  return { renew, release: () => registry.registrations.delete(registration) };
}

/** The fields of a task that an editor holds now. */
export function heldTaskFields(store: WorkspaceStore, taskId: string): Set<string> {
  const registry = registryOf(store);
  const now = registry.now();
  const held = new Set<string>();
  for (const registration of [...registry.registrations]) {
    if (registration.expiresAt <= now) {
      registry.registrations.delete(registration);
      continue;
    }
    if (registration.taskId === taskId) registration.fields.forEach((field) => held.add(field));
  }
  return held;
}

/** Whether an editor holds any field of the task. */
export function isTaskBeingEdited(store: WorkspaceStore, taskId: string): boolean {
  return heldTaskFields(store, taskId).size > 0;
}

/**
 * The change another writer wants to make to a task, less what an editor holds:
 * every held field keeps the task's current value (or stays absent).
 */
export function withoutHeldFields(store: WorkspaceStore, current: Task, next: Task): Task {
  const held = heldTaskFields(store, current.id);
  if (held.size === 0 || next === current) return next;
  const kept: Task = { ...next };
  const record = kept as Record<string, unknown>;
  for (const field of held) {
    if (field in current) record[field] = (current as Record<string, unknown>)[field];
    else delete record[field];
  }
  return kept;
}

/** A patch another writer wants to apply to a task, without the fields an editor holds. */
export function patchWithoutHeldFields<T extends Partial<Task>>(store: WorkspaceStore, taskId: string, patch: T): T {
  const held = heldTaskFields(store, taskId);
  if (held.size === 0) return patch;
  return Object.fromEntries(Object.entries(patch).filter(([key]) => !held.has(key))) as T;
}
