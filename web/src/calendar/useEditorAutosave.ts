// An embedded editor's autosave: one queue per open editor, its status for the
// form, and a flush when the editor closes.
import { useEffect, useRef, useState } from 'react';
import { AutosaveQueue, type AutosaveStatus } from './autosave';

export function useEditorAutosave<T>(save: (value: T) => Promise<void>) {
  const [status, setStatus] = useState<AutosaveStatus>('idle');
  const saveRef = useRef(save);
  saveRef.current = save;
  const queue = useRef<AutosaveQueue<T> | null>(null);
  queue.current ??= new AutosaveQueue<T>(
    (value) => saveRef.current(value),
    (next) => setStatus(next),
  );
  // An editor that goes away saves what is still waiting.
  useEffect(() => () => void queue.current?.flush(), []);
  return { status, queue: queue.current };
}
