import { describe, expect, it } from 'vitest';
import type { Task } from '../../workspace/records';
import {
  EDIT_ERRORS,
  changeDraft,
  conflictingFields,
  createDraft,
  isDirty,
  loadLatest,
  setComposing,
  shownValues,
  submitDraft,
} from './draft';

const base: Task = {
  id: 't',
  title: '写周报 #工作',
  hours: 2,
  projectId: '',
  status: 'unscheduled',
  due: '2026-03-01T09:30:00+08:00',
};

describe('task edit draft', () => {
  it('is clean again when a field returns to its former text', () => {
    let draft = changeDraft(createDraft(base), base, 'title', '写周报 #工作 x');
    expect(isDirty(draft)).toBe(true);
    draft = changeDraft(draft, base, 'title', '写周报 #工作');
    expect(isDirty(draft)).toBe(false);
    expect(submitDraft(draft, base)).toEqual({ ok: true, patch: {} });
  });

  it('takes the hours from a typed duration unless they were typed by hand', () => {
    const draft = changeDraft(createDraft(base), base, 'title', '写周报 1h #工作');
    expect(shownValues(draft, base).hours).toBe('1');
    expect(submitDraft(draft, base)).toEqual({ ok: true, patch: { title: '写周报 #工作', hours: 1 } });
    const byHand = changeDraft(changeDraft(createDraft(base), base, 'hours', '3'), base, 'title', '写周报 1h');
    expect(shownValues(byHand, base).hours).toBe('3');
  });

  it('reports a field changed elsewhere meanwhile, and loads its latest value on request', () => {
    const draft = changeDraft(createDraft(base), base, 'title', 'Mine');
    const changed = { ...base, title: 'Theirs' };
    expect(conflictingFields(draft, changed)).toEqual(['title']);
    expect(submitDraft(draft, changed)).toEqual({ ok: false, error: EDIT_ERRORS.conflict });
    expect(conflictingFields(draft, { ...changed, title: 'Mine' })).toEqual([]);
    expect(conflictingFields(draft, { ...base, notes: 'other field' })).toEqual([]);
    const latest = loadLatest(draft, changed);
    expect(shownValues(latest, changed).title).toBe('Theirs');
    expect(submitDraft(latest, changed)).toEqual({ ok: true, patch: {} });
  });

  it('refuses while composing and when the task is gone', () => {
    const draft = changeDraft(createDraft(base), base, 'notes', 'n');
    expect(submitDraft(setComposing(draft, 'notes', true), base)).toEqual({ ok: false, error: EDIT_ERRORS.composing });
    expect(submitDraft(draft, undefined)).toEqual({ ok: false, error: EDIT_ERRORS.deleted });
  });

  it('writes the due date and time, keeping the seconds and zone of an unchanged time', () => {
    const dateOnly = changeDraft(createDraft(base), base, 'dueDate', '2026-03-02');
    expect(submitDraft(dateOnly, base)).toEqual({ ok: true, patch: { due: '2026-03-02T09:30:00+08:00' } });
    const newTime = changeDraft(createDraft(base), base, 'dueTime', '15:00');
    expect(submitDraft(newTime, base)).toEqual({ ok: true, patch: { due: '2026-03-01T15:00:00+08:00' } });
    const plain: Task = { ...base, due: undefined };
    let fresh = changeDraft(createDraft(plain), plain, 'dueDate', '2026-12-17');
    fresh = changeDraft(fresh, plain, 'dueTime', '15:00');
    expect(submitDraft(fresh, plain)).toEqual({ ok: true, patch: { due: '2026-12-17T15:00:00' } });
    const cleared = changeDraft(createDraft(base), base, 'dueDate', '');
    expect(submitDraft(cleared, base)).toEqual({ ok: true, patch: { due: undefined } });
  });
});
