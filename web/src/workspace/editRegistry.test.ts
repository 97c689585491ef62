import { describe, expect, it } from 'vitest';
import {
  EDIT_LEASE_MS,
  beginTaskEdit,
  heldTaskFields,
  patchWithoutHeldFields,
  setEditRegistryClock,
  withoutHeldFields,
} from './editRegistry';
import type { Task } from './records';
import { defaultWorkspaceState } from './state';
import { createWorkspaceStore } from './store';

const task: Task = { id: 't1', title: 'Old', hours: 1, projectId: '', status: 'unscheduled', notes: 'n' };

describe('the edit registry of tasks', () => {
  it('holds the registered fields until renewed with others or released', () => {
    const store = createWorkspaceStore(defaultWorkspaceState());
    const lease = beginTaskEdit(store, 't1', ['title']);
    const other = beginTaskEdit(store, 't1', ['notes']);
    expect([...heldTaskFields(store, 't1')].sort()).toEqual(['notes', 'title']);
    expect(heldTaskFields(store, 't2').size).toBe(0);

    lease.renew(['due']);
    expect([...heldTaskFields(store, 't1')].sort()).toEqual(['due', 'notes']);
    other.release();
    lease.renew([]);
    expect(heldTaskFields(store, 't1').size).toBe(0);
    lease.renew(['title']);
    lease.release();
    expect(heldTaskFields(store, 't1').size).toBe(0);
  });

  it('lets a registration lapse when it is not renewed in time', () => {
    const store = createWorkspaceStore(defaultWorkspaceState());
    let now = 1_000;
    setEditRegistryClock(store, () => now);
    const lease = beginTaskEdit(store, 't1', ['title']);
    now += EDIT_LEASE_MS - 1;
    lease.renew(['title']);
    now += EDIT_LEASE_MS - 1;
    expect(heldTaskFields(store, 't1').has('title')).toBe(true);
    now += 1;
    expect(heldTaskFields(store, 't1').size).toBe(0);
  });

  it('keeps the held fields of a change another writer makes, present or absent', () => {
    const store = createWorkspaceStore(defaultWorkspaceState());
    beginTaskEdit(store, 't1', ['title', 'due']);
    const next = withoutHeldFields(store, task, { ...task, title: 'Remote', due: '2026-01-01', notes: 'changed' });
    expect(next).toEqual({ ...task, notes: 'changed' });
    expect('due' in next).toBe(false);
    expect(patchWithoutHeldFields(store, 't1', { title: 'AI title', hours: 2 })).toEqual({ hours: 2 });
    expect(patchWithoutHeldFields(store, 't2', { title: 'AI title' })).toEqual({ title: 'AI title' });
  });
});
