// The models of the calendar's editors by item: one per workspace window, so
// reopening a block finds its unsaved draft, the views draw the open embedded
// drafts as previews, and undo asks whether an editor is in the middle of work.
import { useSyncExternalStore } from 'react';
import { validForm, type EditorForm } from './editorForm';
import { createEditorModel, hasUnsaved, isEditing, modelForm, type EditorModel } from './editorModel';

export interface EditorModels {
  get: (key: string) => EditorModel | undefined;
  /** Opens an editor of the item: an unsaved model of the same item is kept. */
  open: (key: string, form: EditorForm, embedded: boolean) => EditorModel;
  update: (key: string, change: (model: EditorModel) => EditorModel) => void;
  /** The editor went away: its model stays only while it holds unsaved changes or a save on its way. */
  close: (key: string) => void;
  snapshot: () => ReadonlyMap<string, EditorModel>;
  subscribe: (listener: () => void) => () => void;
}

const keeps = (model: EditorModel) => model.open || hasUnsaved(model) || model.inFlight.length > 0;

export function createEditorModels(): EditorModels {
  let models: ReadonlyMap<string, EditorModel> = new Map();
  const listeners = new Set<() => void>();
  const put = (key: string, model: EditorModel | null) => {
    const next = new Map(models);
    if (model && keeps(model)) next.set(key, model);
    else next.delete(key);
    models = next;
    for (const listener of [...listeners]) listener();
  };
  return {
    get: (key) => models.get(key),
    open(key, form, embedded) {
      const kept = models.get(key);
      const model =
        kept && hasUnsaved(kept) ? { ...kept, open: true, embedded } : createEditorModel(key, form, embedded);
      put(key, model);
      return model;
    },
    update(key, change) {
      const model = models.get(key);
      if (!model) return;
      const next = change(model);
      if (next !== model) put(key, next);
    },
    close(key) {
      const model = models.get(key);
      if (model) put(key, { ...model, open: false, composing: new Set() });
    },
    snapshot: () => models,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

const byWorkspace = new WeakMap<object, EditorModels>();

/** The editors' models of one workspace store. */
export function editorModelsOf(store: object): EditorModels {
  let models = byWorkspace.get(store);
  if (!models) {
    models = createEditorModels();
    byWorkspace.set(store, models);
  }
  return models;
}

/** Asked before confirming or undoing a calendar change: an open editor is in the middle of work. */
export function editingInProgress(models: EditorModels): boolean {
  return [...models.snapshot().values()].some(isEditing);
}

/** The forms the views draw in place of their items: open embedded editors with valid unsaved changes. */
export function editorPreviews(models: ReadonlyMap<string, EditorModel>): ReadonlyMap<string, EditorForm> {
  const previews = new Map<string, EditorForm>();
  for (const [key, model] of models) {
    if (!model.open || !model.embedded || !hasUnsaved(model)) continue;
    const form = modelForm(model);
    if (validForm(form, form.allDay)) previews.set(key, form);
  }
  return previews;
}

export function useEditorModels(models: EditorModels): ReadonlyMap<string, EditorModel> {
  return useSyncExternalStore(models.subscribe, models.snapshot, models.snapshot);
}
