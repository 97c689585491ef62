// The model behind one open editor: the item as it was when each field was
// first edited (the base), what the user typed, which text fields an input
// method is composing in, the saves on their way, and the fields the user
// changed that were also changed elsewhere meanwhile. Fields the user did not
// touch always show the item's current value, so a change made elsewhere to
// one of them is taken silently; only a clash on an edited field stops a save.
import type { EditorForm } from './editorForm';

export type EditorField = keyof EditorForm;

export interface Submission {
  id: number;
  form: EditorForm;
}

export interface EditorModel {
  /** The block's id, or the provider event's record id. */
  key: string;
  /** Embedded editors draw their unsaved form as the item's preview. */
  embedded: boolean;
  /** The editor is shown; a closed model stays only while it holds unsaved changes. */
  open: boolean;
  base: EditorForm;
  /** The item's form as the model last saw it. */
  observed: EditorForm;
  edits: Partial<EditorForm>;
  composing: ReadonlySet<EditorField>;
  inFlight: readonly Submission[];
}

let nextSubmission = 0;

// Titles are written trimmed: a trailing blank typed a moment ago is no change elsewhere.
const normal = (field: EditorField, value: unknown): string =>
  field === 'title' && typeof value === 'string' ? value.trim() : JSON.stringify(value ?? null);

export const sameValue = (field: EditorField, a: unknown, b: unknown) => normal(field, a) === normal(field, b);

const editedFields = (model: EditorModel) => Object.keys(model.edits) as EditorField[];

export function createEditorModel(key: string, form: EditorForm, embedded: boolean): EditorModel {
  return { key, embedded, open: true, base: form, observed: form, edits: {}, composing: new Set(), inFlight: [] };
}

/** What the editor shows: the typed fields over the item's current ones. */
export function modelForm(model: EditorModel, current: EditorForm = model.observed): EditorForm {
  return { ...current, ...model.edits };
}

/** Takes the user's changes; a field's base is what the user saw when first changing it. */
export function editModel(model: EditorModel, patch: Partial<EditorForm>): EditorModel {
  const base = { ...model.base } as Record<EditorField, unknown>;
  for (const field of Object.keys(patch) as EditorField[])
    if (!(field in model.edits)) base[field] = model.observed[field];
  return { ...model, base: base as unknown as EditorForm, edits: { ...model.edits, ...patch } };
}

/** Fields whose typed value has not been written yet. */
export function unsavedFields(model: EditorModel): EditorField[] {
  return editedFields(model).filter((field) => !sameValue(field, model.edits[field], model.base[field]));
}

export const hasUnsaved = (model: EditorModel) => unsavedFields(model).length > 0;

/**
 * The item as it is now. A saved field that changes afterwards takes the new
 * value (nothing of the user's is lost); an unsaved one keeps what was typed
 * and may now be in conflict.
 */
export function observeItem(model: EditorModel, current: EditorForm): EditorModel {
  const unsaved = new Set(unsavedFields(model));
  const edits = { ...model.edits } as Record<EditorField, unknown>;
  const base = { ...model.base } as Record<EditorField, unknown>;
  let changed = false;
  for (const field of editedFields(model)) {
    if (unsaved.has(field) || sameValue(field, current[field], model.observed[field])) continue;
    delete edits[field];
    base[field] = current[field];
    changed = true;
  }
  const same = (Object.keys(current) as EditorField[]).every((field) =>
    sameValue(field, current[field], model.observed[field]),
  );
  if (same && !changed) return model;
  return {
    ...model,
    observed: current,
    edits: edits as Partial<EditorForm>,
    base: base as unknown as EditorForm,
  };
}

/** Edited, unsaved fields that changed elsewhere since their base, to something other than what is typed or on its way. */
export function conflictingFields(model: EditorModel, current: EditorForm = model.observed): EditorField[] {
  return unsavedFields(model).filter(
    (field) =>
      !sameValue(field, current[field], model.base[field]) &&
      !sameValue(field, current[field], model.edits[field]) &&
      !model.inFlight.some((submission) => sameValue(field, current[field], submission.form[field])),
  );
}

/** Drops the typed values of the conflicting fields, so their current values show. */
export function loadLatest(model: EditorModel, current: EditorForm = model.observed): EditorModel {
  const edits = { ...model.edits } as Record<EditorField, unknown>;
  const base = { ...model.base } as Record<EditorField, unknown>;
  for (const field of conflictingFields(model, current)) {
    delete edits[field];
    base[field] = current[field];
  }
  return { ...model, observed: current, edits: edits as Partial<EditorForm>, base: base as unknown as EditorForm };
}

export function setComposing(model: EditorModel, field: EditorField, composing: boolean): EditorModel {
  const set = new Set(model.composing);
  if (composing) set.add(field);
  else set.delete(field);
  return { ...model, composing: set };
}

export type SaveRefusal = 'composing' | 'deleted' | 'conflict';

/** Why the form cannot be written now, or null. `current` is undefined when the item is gone. */
export function saveRefusal(model: EditorModel, current: EditorForm | undefined): SaveRefusal | null {
  if (model.composing.size > 0) return 'composing';
  if (!current) return 'deleted';
  return conflictingFields(model, current).length > 0 ? 'conflict' : null;
}

/** A save of the form as it is now; it stays on its way until acknowledged or released. */
export function submitModel(model: EditorModel, form: EditorForm = modelForm(model)): [EditorModel, Submission] {
  const submission = { id: ++nextSubmission, form };
  return [{ ...model, inFlight: [...model.inFlight, submission] }, submission];
}

/** The save was written: the base moves on to what it wrote. */
export function acknowledge(model: EditorModel, submission: Submission): EditorModel {
  return {
    ...model,
    base: { ...model.base, ...submission.form },
    inFlight: model.inFlight.filter((each) => each.id !== submission.id),
  };
}

/** The save failed or was called off: its changes stay unsaved. */
export function release(model: EditorModel, submission: Submission): EditorModel {
  return { ...model, inFlight: model.inFlight.filter((each) => each.id !== submission.id) };
}

/** Editing in progress: text being composed, or changes not yet written, in an open editor. */
export const isEditing = (model: EditorModel) => model.open && (model.composing.size > 0 || hasUnsaved(model));
