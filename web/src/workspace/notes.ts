// The workspace's notes, as far as the bridges need them: find by title, add.
import { newRecordId } from './ids';
import { isPlainObject } from './records';
import type { WorkspaceStore } from './store';

export interface NoteRecord {
  id: string;
  title: string;
  body: string;
}

export function notesOf(notes: unknown[]): NoteRecord[] {
  return notes.filter(
    (note): note is NoteRecord => isPlainObject(note) && typeof note.id === 'string' && typeof note.title === 'string',
  );
}

/** Adds a note; a title already used gets " 2", " 3" … appended. Gives its id. */
export function addNote(store: WorkspaceStore, fields: { title: string; body: string }): string {
  const taken = new Set(notesOf(store.getState().notes).map((note) => note.title));
  let title = fields.title;
  for (let n = 2; taken.has(title); n += 1) title = `${fields.title} ${n}`;
  const note: NoteRecord = { id: newRecordId('note'), title, body: fields.body };
  store.setState((state) => ({ notes: [...state.notes, note] }));
  return note.id;
}
