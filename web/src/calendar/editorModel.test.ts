import { describe, expect, it } from 'vitest';
import type { EditorForm } from './editorForm';
import {
  acknowledge,
  conflictingFields,
  createEditorModel,
  editModel,
  hasUnsaved,
  loadLatest,
  modelForm,
  observeItem,
  release,
  saveRefusal,
  setComposing,
  submitModel,
} from './editorModel';
import { createEditorModels, editingInProgress, editorPreviews } from './editorModels';

const item: EditorForm = {
  title: 'Focus',
  date: '2026-03-04',
  startMin: 540,
  endMin: 600,
  allDay: false,
  location: 'Desk',
  description: '',
  repeat: 'none',
  alertMinutes: null,
  link: '',
  conferenceRequestId: null,
  attendees: [],
  sendUpdates: false,
  taskId: null,
  projectId: null,
  kind: 'event',
  category: 'focus',
  color: '',
  useTag: false,
  endDate: null,
  calendarProvider: null,
  calendarId: null,
  remoteEventId: null,
};

const opened = () => createEditorModel('b1', item, true);

describe('conflicts between the draft and changes made elsewhere', () => {
  it.each([
    ['the edited field changed elsewhere', { title: 'Plan' }, { title: 'Elsewhere' }, ['title']],
    ['an untouched field changed elsewhere', { title: 'Plan' }, { location: 'Room 2' }, []],
    ['the edited field changed elsewhere to what was typed', { title: 'Plan' }, { title: 'Plan' }, []],
    ['a value differing only by trailing blanks', { title: 'Plan ' }, { title: 'Focus' }, []],
    ['a list field changed elsewhere', { attendees: [] }, { attendees: [{ email: 'a@b.co' }] }, []],
    [
      'an edited list changed elsewhere',
      { attendees: [{ email: 'me@b.co' }] },
      { attendees: [{ email: 'a@b.co' }] },
      ['attendees'],
    ],
  ] as [string, Partial<EditorForm>, Partial<EditorForm>, string[]][])('%s', (_, typed, elsewhere, conflicts) => {
    const model = editModel(opened(), typed);
    const current = { ...item, ...elsewhere };
    expect(conflictingFields(model, current)).toEqual(conflicts);
    expect(saveRefusal(model, current)).toBe(conflicts.length ? 'conflict' : null);
    // What the user did not touch always shows the item's value.
    expect(modelForm(model, current).location).toBe(current.location);
  });

  it('a field the user first touched after it changed elsewhere is no conflict', () => {
    const moved = { ...item, title: 'Renamed elsewhere' };
    const model = editModel(observeItem(opened(), moved), { title: 'Renamed elsewhere, then by me' });
    expect(conflictingFields(model, moved)).toEqual([]);
  });

  it('our own save reaching the item before its answer is no conflict, even while typing goes on', () => {
    const [saving] = submitModel(editModel(opened(), { title: 'Pl' }));
    const typedOn = editModel(saving, { title: 'Plan' });
    // The store already holds the value on its way.
    expect(conflictingFields(typedOn, { ...item, title: 'Pl' })).toEqual([]);
    expect(conflictingFields(typedOn, { ...item, title: 'Other' })).toEqual(['title']);
  });

  it('loading the latest takes the conflicting fields and keeps the other typed ones', () => {
    const model = editModel(opened(), { title: 'Plan', location: 'Room 9' });
    const current = { ...item, title: 'Elsewhere' };
    const loaded = loadLatest(model, current);
    expect(modelForm(loaded, current)).toMatchObject({ title: 'Elsewhere', location: 'Room 9' });
    expect(conflictingFields(loaded, current)).toEqual([]);
    expect(hasUnsaved(loaded)).toBe(true);
  });
});

describe('submissions', () => {
  it('an acknowledged save moves the base on; a released one leaves the changes unsaved', () => {
    const [saving, submission] = submitModel(editModel(opened(), { title: 'Plan' }));
    expect(hasUnsaved(acknowledge(saving, submission))).toBe(false);
    const failed = release(saving, submission);
    expect(hasUnsaved(failed)).toBe(true);
    expect(failed.inFlight).toEqual([]);
  });

  it('after a save, a later change elsewhere to that field is taken silently', () => {
    const [saving, submission] = submitModel(editModel(opened(), { title: 'Plan' }));
    const saved = observeItem(acknowledge(saving, submission), { ...item, title: 'Plan' });
    const renamed = { ...item, title: 'Renamed elsewhere' };
    const next = observeItem(saved, renamed);
    expect(modelForm(next, renamed).title).toBe('Renamed elsewhere');
    expect(conflictingFields(next, renamed)).toEqual([]);
  });

  it('a save is refused while text is composed, when the item is gone, and on a conflict', () => {
    const model = editModel(opened(), { title: 'Plan' });
    expect(saveRefusal(setComposing(model, 'title', true), item)).toBe('composing');
    expect(saveRefusal(model, undefined)).toBe('deleted');
    expect(saveRefusal(model, { ...item, title: 'Other' })).toBe('conflict');
    expect(saveRefusal(setComposing(setComposing(model, 'title', true), 'title', false), item)).toBeNull();
  });
});

describe('the models of a calendar window', () => {
  it('reopening keeps an unsaved draft; a closed, saved model goes', () => {
    const models = createEditorModels();
    models.open('b1', item, true);
    models.update('b1', (m) => editModel(m, { title: 'Plan' }));
    models.close('b1');
    expect(modelForm(models.open('b1', item, true)).title).toBe('Plan');
    models.update('b1', (m) => {
      const [next, submission] = submitModel(m);
      return acknowledge(next, submission);
    });
    models.close('b1');
    expect(models.get('b1')).toBeUndefined();
    expect(modelForm(models.open('b1', { ...item, title: 'Plan' }, true)).title).toBe('Plan');
  });

  it('previews open embedded drafts that are valid, and tells when editing is in progress', () => {
    const models = createEditorModels();
    models.open('b1', item, true);
    models.open('modal', item, false);
    expect(editingInProgress(models)).toBe(false);
    models.update('b1', (m) => editModel(m, { startMin: 600, endMin: 660 }));
    models.update('modal', (m) => editModel(m, { title: 'New' }));
    expect([...editorPreviews(models.snapshot()).keys()]).toEqual(['b1']);
    expect(editingInProgress(models)).toBe(true);
    models.update('b1', (m) => editModel(m, { title: ' ' }));
    expect(editorPreviews(models.snapshot()).size).toBe(0);
    models.close('b1');
    models.close('modal');
    expect(editingInProgress(models)).toBe(false);
  });

  it('text being composed is editing in progress', () => {
    const models = createEditorModels();
    models.open('b1', item, true);
    models.update('b1', (m) => setComposing(m, 'title', true));
    expect(editingInProgress(models)).toBe(true);
  });
});
