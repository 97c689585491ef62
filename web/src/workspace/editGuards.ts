// The four edit guards: a workspace that another writer proposes must leave
// alone every field the user is editing right now in the workspace view.
import { canonicalJson } from './canonicalJson';
import { heldTaskFields } from './editRegistry';
import { heldItemFields, type EditedKind } from './itemEdits';
import type { ItemSet } from './itemSet';
import { isPlainObject } from './records';
import type { WorkspaceStore } from './store';

export class EditInProgress extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = 'EditInProgress';
  }
}

function find(list: readonly unknown[], id: string): Record<string, unknown> | undefined {
  return list.find((item): item is Record<string, unknown> => isPlainObject(item) && item.id === id);
}

function assertHeld(
  live: readonly unknown[],
  proposed: readonly unknown[],
  held: Map<string, Set<string>>,
  code: string,
): void {
  for (const [id, fields] of held) {
    const before = find(live, id);
    if (!before) continue;
    const after = find(proposed, id);
    if (!after) throw new EditInProgress(code);
    for (const field of fields)
      if (canonicalJson(before[field]) !== canonicalJson(after[field])) throw new EditInProgress(code);
  }
}

function guard(kind: EditedKind, code: string) {
  return (store: WorkspaceStore, proposed: ItemSet): void =>
    assertHeld(store.getState()[kind], proposed[kind], heldItemFields(store, kind), code);
}

export const assertNoteCompositionsUnchanged = guard('notes', 'NOTE_EDIT_IN_PROGRESS');
export const assertProjectEditsUnchanged = guard('projects', 'PROJECT_EDIT_IN_PROGRESS');
export const assertCalendarEditsUnchanged = guard('blocks', 'CALENDAR_EDIT_IN_PROGRESS');

export function assertTaskEditsUnchanged(store: WorkspaceStore, proposed: ItemSet): void {
  const held = new Map<string, Set<string>>();
  for (const task of store.getState().tasks) {
    const fields = heldTaskFields(store, task.id);
    if (fields.size > 0) held.set(task.id, fields);
  }
  assertHeld(store.getState().tasks, proposed.tasks, held, 'TASK_EDIT_IN_PROGRESS');
}

/** All four at once. */
export function assertEditsUnchanged(store: WorkspaceStore, proposed: ItemSet): void {
  assertNoteCompositionsUnchanged(store, proposed);
  assertTaskEditsUnchanged(store, proposed);
  assertProjectEditsUnchanged(store, proposed);
  assertCalendarEditsUnchanged(store, proposed);
}
