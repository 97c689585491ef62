// The part of a workspace that agents read and change: the four record
// collections and the daily pages. Services that work on a workspace as a
// value (proposal changes, undo, normal form) take and give this shape.
import type { Block, Project, Task } from './records';

export interface ItemSet {
  blocks: Block[];
  tasks: Task[];
  projects: Project[];
  notes: unknown[];
  dailyNotes: Record<string, unknown>;
}

export function itemSetOf(source: Partial<ItemSet>): ItemSet {
  return {
    blocks: source.blocks ?? [],
    tasks: source.tasks ?? [],
    projects: source.projects ?? [],
    notes: source.notes ?? [],
    dailyNotes: source.dailyNotes ?? {},
  };
}
