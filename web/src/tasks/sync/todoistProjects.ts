// Todoist's lists and inbox sections as workspace projects, and workspace projects exported to
// Todoist as projects of their own.
import type { Block, Project, Task } from '../../workspace/records';
import { isInboxTask, tasksById } from '../stages';
import { isInboxList, itemSection } from './todoistSections';
import type { LinkRecord, RemoteItem, TaskSyncSettings } from './types';
import { localFingerprint } from './values';

export const TODOIST_COLOUR = '#e44332';

export function todoistListProjectId(account: string, listId: string): string {
  return `todoist-project:${encodeURIComponent(account)}:${listId}`;
}

export function todoistSectionProjectId(account: string, sectionId: string): string {
  return `todoist-section:${encodeURIComponent(account)}:${sectionId}`;
}

/** The operation key and signature of one project's export. */
export function exportOperation(projectId: string): { key: string; signature: string } {
  return { key: `project:${projectId}`, signature: JSON.stringify(['create-project', projectId]) };
}

/**
 * The projects to export now: not archived, named, without an export list yet, and holding a task
 * that would be created at Todoist (no link, not a one-time import, titled, not in the ideas inbox).
 */
export function projectsToExport(
  projects: readonly Project[],
  tasks: readonly Task[],
  blocks: readonly Block[],
  settings: Pick<TaskSyncSettings, 'links' | 'exportProjectIds' | 'lists'>,
): Project[] {
  const byId = tasksById(tasks);
  const listIds = new Set(settings.lists.map((list) => list.id));
  const waiting = new Set<string>();
  for (const task of tasks) {
    if (task.projectId === '' || settings.links[task.id] || task.oneTimeImport === true) continue;
    if (task.title.trim() === '' || isInboxTask(task, blocks, byId)) continue;
    waiting.add(task.projectId);
  }
  return projects.filter((project) => {
    if (project.archived || project.name.trim() === '' || !waiting.has(project.id)) return false;
    const list = settings.exportProjectIds[project.id];
    return list === undefined || !listIds.has(list);
  });
}

/** An existing writable list that already stands for the project, if any. */
export function exportListOf(
  project: Project,
  settings: Pick<TaskSyncSettings, 'lists' | 'projectByList'>,
): string | undefined {
  return settings.lists.find((list) => list.writable && settings.projectByList[list.id] === project.id)?.id;
}

export interface TodoistMapping {
  projects: Project[];
  tasks: Task[];
  links: Record<string, LinkRecord>;
  projectByList: Record<string, string>;
  /** Whether anything changed. */
  changed: boolean;
}

/**
 * Chosen writable lists that are not inboxes become projects (or keep the project exported to them),
 * chosen titled sections of chosen inboxes become projects named after them, and every linked task
 * follows its item: into its section's project, else its list's, else into no project for an inbox
 * item without a section. A task the user moved since the engine last placed it stays where it is.
 */
export function mapTodoistProjects(input: {
  account: string;
  settings: TaskSyncSettings;
  chosen: ReadonlySet<string>;
  projects: readonly Project[];
  tasks: readonly Task[];
  /** The list titles when the run began: a project still named so follows a renamed list. */
  formerTitles: ReadonlyMap<string, string>;
}): TodoistMapping {
  const { account, settings, chosen, formerTitles } = input;
  const projects = input.projects.slice();
  const projectByList = { ...settings.projectByList };
  let changed = false;
  const exportedTo = new Map(Object.entries(settings.exportProjectIds).map(([project, list]) => [list, project]));

  const ensure = (id: string, name: string, follows: (current: Project) => boolean): Project => {
    const index = projects.findIndex((project) => project.id === id);
    if (index < 0) {
      const project: Project = { id, name, color: TODOIST_COLOUR, weeklyGoalHours: 0 };
      projects.push(project);
      changed = true;
      return project;
    }
    if (projects[index].name !== name && follows(projects[index])) {
      projects[index] = { ...projects[index], name };
      changed = true;
    }
    return projects[index];
  };

  const listProject = new Map<string, string>();
  const inboxes = new Set<string>();
  for (const list of settings.lists) {
    if (!chosen.has(list.id)) continue;
    if (isInboxList(list)) {
      inboxes.add(list.id);
      continue;
    }
    const exported = exportedTo.get(list.id);
    const existing = exported ? projects.find((project) => project.id === exported) : undefined;
    const project =
      existing ??
      ensure(
        todoistListProjectId(account, list.id),
        list.title,
        (current) => current.name === formerTitles.get(list.id),
      );
    const mapped = project.archived ? '' : project.id;
    if (projectByList[list.id] !== mapped) {
      projectByList[list.id] = mapped;
      changed = true;
    }
    if (mapped !== '') listProject.set(list.id, mapped);
  }

  const sectionProject = new Map<string, string>();
  for (const section of settings.sections ?? []) {
    if (!inboxes.has(section.listId) || section.deleted === true || section.title.trim() === '') continue;
    if (!settings.selectedSectionIds.includes(section.id)) continue;
    const project = ensure(todoistSectionProjectId(account, section.id), section.title, () => true);
    if (!project.archived) sectionProject.set(section.id, project.id);
  }

  const items = new Map<string, RemoteItem>(Object.entries(settings.cache));
  const index = new Map(input.tasks.map((task, i) => [task.id, i]));
  const tasks = input.tasks.slice();
  const links = { ...settings.links };
  for (const link of Object.values(settings.links)) {
    const item = items.get(link.reminderId);
    const at = index.get(link.taskId);
    if (!item || item.deleted === true || at === undefined) continue;
    const section = itemSection(item, items);
    if (section === undefined) continue;
    const target = (section !== null ? sectionProject.get(section) : undefined) ?? listProject.get(item.listId) ?? '';
    const task = tasks[at];
    // Where the engine put the task last; before it recorded that, no project or its list's project.
    const placed =
      link.sectionProjectId !== undefined
        ? task.projectId === link.sectionProjectId
        : task.projectId === '' || task.projectId === listProject.get(item.listId);
    if (!placed) continue;
    let next = link;
    if (task.projectId !== target) {
      const moved = { ...task, projectId: target };
      tasks[at] = moved;
      // The move is the engine's, not the user's: a checkpoint that was current stays current.
      if (link.localCheckpoint === localFingerprint(task)) next = { ...next, localCheckpoint: localFingerprint(moved) };
    }
    if (link.sectionProjectId !== target) next = { ...next, sectionProjectId: target };
    if (next !== link) {
      links[link.taskId] = next;
      changed = true;
    }
  }
  return { projects, tasks, links, projectByList, changed };
}
