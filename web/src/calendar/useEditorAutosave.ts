// An embedded editor's autosave: one queue per open editor, its status and the
// last failure for the form, and a flush when the editor closes.
import { useEffect, useRef, useState } from 'react';
import { AutosaveQueue, type AutosaveStatus } from './autosave';

export function useEditorAutosave<T>(save: (value: T) => Promise<void>) {
  const [state, setState] = useState<{ status: AutosaveStatus; error: unknown }>({ status: 'idle', error: null });
  const saveRef = useRef(save);
  saveRef.current = save;
  const queue = useRef<AutosaveQueue<T> | null>(null);
  queue.current ??= new AutosaveQueue<T>(
    (value) => saveRef.current(value),
    (status, error) => setState({ status, error: status === 'error' ? error : null }),
  );
  // An editor that goes away saves what is still waiting.
  useEffect(() => () => void queue.current?.flush(), []);
  return {
    status: state.status,
    /** What the last save failed with, while the status is "error". */
    error: state.error,
    /** Forgets a failure the user dealt with otherwise. */
    clearError: () => setState((s) => (s.status === 'error' ? { status: 'idle', error: null } : s)),
    queue: queue.current,
  };
}
