// Keeps the edit registry in step with a draft: the fields typed into or being
// composed are registered, so other writers leave them to the editor; the
// registration ends when the editor goes away.
import { useEffect, useRef } from 'react';
import { beginTaskEdit, type TaskEditLease } from '../../workspace/editRegistry';
import type { WorkspaceStore } from '../../workspace/store';
import { heldFields, type TaskEditDraft } from './draft';

export function useEditLease(store: WorkspaceStore, taskId: string | null, draft: TaskEditDraft | null): void {
  const lease = useRef<TaskEditLease | null>(null);
  useEffect(() => {
    if (!draft || taskId === null) return;
    const fields = heldFields(draft);
    if (lease.current) lease.current.renew(fields);
    else if (fields.length > 0) lease.current = beginTaskEdit(store, taskId, fields);
  }, [draft, store, taskId]);
  useEffect(() => () => lease.current?.release(), []);
}
