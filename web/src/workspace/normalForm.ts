// The normal form of a workspace's items: what two workspaces are compared
// in. Notes and tasks get their required fields, daily pages keep only lines
// of the line shape (with their indent), and pages that are not lists go.
import { dailyLines } from './dailyNotes';
import type { ItemSet } from './itemSet';
import { isPlainObject, type Task } from './records';

function normalNote(note: unknown): unknown {
  if (!isPlainObject(note) || typeof note.id !== 'string') return undefined;
  return {
    ...note,
    title: typeof note.title === 'string' ? note.title : '',
    body: typeof note.body === 'string' ? note.body : '',
  };
}

function normalTask(task: Task): Task {
  return {
    ...task,
    title: typeof task.title === 'string' ? task.title : '',
    projectId: typeof task.projectId === 'string' ? task.projectId : '',
    hours: typeof task.hours === 'number' && Number.isFinite(task.hours) && task.hours >= 0 ? task.hours : 1,
    status: typeof task.status === 'string' && task.status !== '' ? task.status : 'unscheduled',
  };
}

export function normalizeWorkspace(workspace: ItemSet): ItemSet {
  const dailyNotes: Record<string, unknown> = {};
  for (const [date, page] of Object.entries(workspace.dailyNotes)) {
    if (Array.isArray(page)) dailyNotes[date] = dailyLines(workspace.dailyNotes, date);
  }
  return {
    blocks: workspace.blocks.filter((block) => isPlainObject(block) && typeof block.id === 'string'),
    tasks: workspace.tasks.filter((task) => isPlainObject(task) && typeof task.id === 'string').map(normalTask),
    projects: workspace.projects.filter((project) => isPlainObject(project) && typeof project.id === 'string'),
    notes: workspace.notes.map(normalNote).filter((note) => note !== undefined),
    dailyNotes,
  };
}
