// Changes that agents propose to the workspace's tasks, projects and notes:
// the parser that checks one change and keeps what it accepts, and the
// applier that makes it on a workspace for a given day.
import { STAGE_DONE, STAGE_IDEA, STAGE_TODO, withStage } from '../tasks/stages';
import type { ItemSet } from './itemSet';
import { isPlainObject, type Project, type Task } from './records';

export const PROJECT_COLORS = ['#3A6FD8', '#7A5BC7', '#D9772B', '#3C9A5F', '#8A8A8E', '#0A5FD1'] as const;

const STAGES = [STAGE_IDEA, STAGE_TODO, '进行中', STAGE_DONE];

type Fields = Record<string, unknown>;
export type ProposalChange =
  | { tasks: Fields[] }
  | { taskUpdates: Fields[] }
  | { projects: Fields[] }
  | { projectUpdates: Fields[] }
  | { notes: Fields[] }
  | { noteUpdates: Fields[] };

export class ProposalRefused extends Error {
  constructor(readonly code: string) {
    super(code);
    this.name = 'ProposalRefused';
  }
}

const text = (value: unknown) => typeof value === 'string';
const nonEmpty = (value: unknown) => typeof value === 'string' && value.trim() !== '';
const amount = (value: unknown) => typeof value === 'number' && Number.isFinite(value) && value >= 0;
const flag = (value: unknown) => typeof value === 'boolean';
const stage = (value: unknown) => typeof value === 'string' && STAGES.includes(value);

type Rules = Record<string, (value: unknown) => boolean>;

const TASK: Rules = { title: nonEmpty, projectId: text, hours: amount, stage, done: flag };
const PROJECT: Rules = { name: nonEmpty, due: text, weeklyGoalHours: amount, archived: flag };
const NOTE: Rules = { title: text, body: text };
const NOTE_UPDATE: Rules = { append: text, body: text, title: text, expectedBody: text };

/** The item's accepted fields; `required` must be among them. Fields that fail their rule are dropped. */
function accept(item: unknown, rules: Rules, required: readonly string[]): Fields | undefined {
  if (!isPlainObject(item)) return undefined;
  const kept: Fields = {};
  for (const [key, rule] of Object.entries(rules)) if (key in item && rule(item[key])) kept[key] = item[key];
  if (required.includes('id')) {
    if (!nonEmpty(item.id)) return undefined;
    kept.id = item.id;
  }
  return required.every((key) => key in kept) ? kept : undefined;
}

const SHAPES: { key: string; rules: Rules; required: readonly string[] }[] = [
  { key: 'tasks', rules: TASK, required: ['title'] },
  { key: 'taskUpdates', rules: TASK, required: ['id'] },
  { key: 'projects', rules: PROJECT, required: ['name'] },
  { key: 'projectUpdates', rules: PROJECT, required: ['id'] },
  { key: 'notes', rules: NOTE, required: [] },
  { key: 'noteUpdates', rules: NOTE_UPDATE, required: ['id'] },
];

/** One checked change, or undefined when the change is not one of the six forms or an item is unusable. */
export function parseProposalChanges(change: unknown): ProposalChange | undefined {
  if (!isPlainObject(change)) return undefined;
  const keys = Object.keys(change);
  if (keys.length !== 1) return undefined;
  const shape = SHAPES.find((s) => s.key === keys[0]);
  const items = change[keys[0]];
  if (!shape || !Array.isArray(items) || items.length === 0) return undefined;
  const parsed: Fields[] = [];
  for (const item of items as unknown[]) {
    const fields = accept(item, shape.rules, shape.required);
    if (!fields) return undefined;
    if (shape.key === 'noteUpdates' && !('append' in fields) && !('body' in fields) && !('title' in fields))
      return undefined;
    parsed.push(fields);
  }
  return { [shape.key]: parsed } as ProposalChange;
}

export interface ApplierOptions {
  now: () => number;
  id: () => string;
  projectColors: readonly string[];
  noteEditContext: { untitledTitle: string; updatedAt: () => string };
  /** Checks the proposed workspace against what the user is editing; throws to refuse. */
  guard?: (proposed: ItemSet) => void;
}

export type ChangedCollections = Partial<Pick<ItemSet, 'tasks' | 'projects' | 'notes'>>;

function findIndex(list: readonly unknown[], id: unknown): number {
  const at = list.findIndex((item) => isPlainObject(item) && item.id === id);
  if (at < 0) throw new ProposalRefused('NOT_FOUND');
  return at;
}

function taskWith(task: Task, fields: Fields, day: string): Task {
  let next: Task = { ...task };
  if (typeof fields.title === 'string') next.title = fields.title.trim();
  if (typeof fields.projectId === 'string') next.projectId = fields.projectId;
  if (typeof fields.hours === 'number') next.hours = fields.hours;
  if (typeof fields.stage === 'string') next = withStage(next, fields.stage, day);
  if (fields.done === true) next = withStage(next, STAGE_DONE, day);
  else if (fields.done === false && next.status === 'done') next = withStage(next, STAGE_TODO, day);
  return next;
}

export function createProposalApplier(options: ApplierOptions) {
  const isoNow = () => new Date(options.now()).toISOString();

  function apply(workspace: ItemSet, change: ProposalChange, day: string): ChangedCollections {
    if ('tasks' in change) {
      const made = change.tasks.map((fields) =>
        taskWith(
          {
            id: options.id(),
            projectId: '',
            title: '',
            hours: 1,
            status: 'unscheduled',
            origin: 'task',
            inboxStage: STAGE_TODO,
            createdAt: isoNow(),
          },
          fields,
          day,
        ),
      );
      return { tasks: [...workspace.tasks, ...made] };
    }
    if ('taskUpdates' in change) {
      const tasks = [...workspace.tasks];
      for (const fields of change.taskUpdates) {
        const at = findIndex(tasks, fields.id);
        tasks[at] = taskWith(tasks[at], fields, day);
      }
      return { tasks };
    }
    if ('projects' in change) {
      const projects = [...workspace.projects];
      for (const fields of change.projects) {
        const project: Project = {
          id: options.id(),
          name: (fields.name as string).trim(),
          color: options.projectColors[projects.length % options.projectColors.length],
          weeklyGoalHours: typeof fields.weeklyGoalHours === 'number' ? fields.weeklyGoalHours : 0,
        };
        if (typeof fields.due === 'string' && fields.due !== '') project.due = fields.due;
        projects.push(project);
      }
      return { projects };
    }
    if ('projectUpdates' in change) {
      const projects = [...workspace.projects];
      for (const fields of change.projectUpdates) {
        const at = findIndex(projects, fields.id);
        const next: Project = { ...projects[at] };
        if (typeof fields.name === 'string') next.name = fields.name.trim();
        if (typeof fields.due === 'string') {
          if (fields.due === '') delete next.due;
          else next.due = fields.due;
        }
        if (typeof fields.weeklyGoalHours === 'number') next.weeklyGoalHours = fields.weeklyGoalHours;
        if (typeof fields.archived === 'boolean') next.archived = fields.archived;
        projects[at] = next;
      }
      return { projects };
    }
    if ('notes' in change) {
      const made = change.notes.map((fields) => {
        const title = typeof fields.title === 'string' ? fields.title.trim() : '';
        const at = options.noteEditContext.updatedAt();
        return {
          id: options.id(),
          title: title === '' ? options.noteEditContext.untitledTitle : title,
          body: typeof fields.body === 'string' ? fields.body : '',
          createdAt: at,
          updatedAt: at,
        };
      });
      return { notes: [...workspace.notes, ...made] };
    }
    const notes = [...workspace.notes];
    for (const fields of change.noteUpdates) {
      const at = findIndex(notes, fields.id);
      const note = { ...(notes[at] as Fields) };
      const body = typeof note.body === 'string' ? note.body : '';
      if (typeof fields.expectedBody === 'string' && fields.expectedBody !== body)
        throw new ProposalRefused('NOTE_CHANGED');
      if (typeof fields.body === 'string') note.body = fields.body;
      if (typeof fields.append === 'string') note.body = body === '' ? fields.append : `${body}\n${fields.append}`;
      if (typeof fields.title === 'string') {
        const title = fields.title.trim();
        note.title = title === '' ? options.noteEditContext.untitledTitle : title;
      }
      note.updatedAt = options.noteEditContext.updatedAt();
      notes[at] = note;
    }
    return { notes };
  }

  return {
    /** Applies one parsed change for `day`; gives the collections it changed. */
    applyWorkspace(workspace: ItemSet, change: ProposalChange, day: string): ChangedCollections {
      const changed = apply(workspace, change, day);
      options.guard?.({ ...workspace, ...changed });
      return changed;
    },
  };
}
