// What the workspace view is editing right now besides tasks (whose editors
// hold fields through editRegistry.ts): a note being composed, a project and
// a calendar event open in their editors. Leases lapse like task edits do.
import { EDIT_LEASE_MS, type TaskEditLease } from './editRegistry';
import type { WorkspaceStore } from './store';

export type EditedKind = 'notes' | 'projects' | 'blocks';

interface Registration {
  kind: EditedKind;
  id: string;
  fields: ReadonlySet<string>;
  expiresAt: number;
}

const registries = new WeakMap<WorkspaceStore, Set<Registration>>();

function registrationsOf(store: WorkspaceStore): Set<Registration> {
  let set = registries.get(store);
  if (!set) registries.set(store, (set = new Set()));
  return set;
}

/** Registers an editor of one note, project or event holding the given fields. */
export function beginItemEdit(
  store: WorkspaceStore,
  kind: EditedKind,
  id: string,
  fields: readonly string[],
  now: () => number = Date.now,
): TaskEditLease {
  const registrations = registrationsOf(store);
  const registration: Registration = { kind, id, fields: new Set(), expiresAt: 0 };
  const renew = (held: readonly string[]) => {
    registration.fields = new Set(held);
    registration.expiresAt = now() + EDIT_LEASE_MS;
    if (held.length > 0) registrations.add(registration);
    else registrations.delete(registration);
  };
  renew(fields);
  return { renew, release: () => registrations.delete(registration) };
}

/** The held fields of every item of a kind, by item id. */
export function heldItemFields(
  store: WorkspaceStore,
  kind: EditedKind,
  now: number = Date.now(),
): Map<string, Set<string>> {
  const held = new Map<string, Set<string>>();
  for (const registration of [...registrationsOf(store)]) {
    if (registration.expiresAt <= now) {
      registrationsOf(store).delete(registration);
      continue;
    }
    if (registration.kind !== kind) continue;
    const fields = held.get(registration.id) ?? new Set<string>();
    registration.fields.forEach((field) => fields.add(field));
    held.set(registration.id, fields);
  }
  return held;
}
