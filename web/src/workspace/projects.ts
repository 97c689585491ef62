// Editing the workspace's projects: their nesting and order (the order of the
// list is the order of the project tree), copies and removal.
import { newRecordId } from './ids';
import type { Project } from './records';
import type { WorkspaceStore } from './store';

export type ProjectDrop = 'before' | 'after' | 'inside' | 'root';

/** The ids of every project nested below `id`, at any depth. */
export function projectDescendants(projects: readonly Project[], id: string): Set<string> {
  const found = new Set<string>();
  let frontier = [id];
  while (frontier.length > 0) {
    const next: string[] = [];
    for (const project of projects) {
      if (project.parentId !== undefined && frontier.includes(project.parentId) && !found.has(project.id)) {
        found.add(project.id);
        next.push(project.id);
      }
    }
    frontier = next;
  }
  return found;
}

function withParent(project: Project, parentId: string | undefined): Project {
  const next = { ...project };
  if (parentId === undefined) delete next.parentId;
  else next.parentId = parentId;
  return next;
}

/**
 * Nests a project under the target ("inside"), beside it under the target's parent ("before",
 * "after"), or at the top level ("root", placed last among the roots). Refused for the project
 * itself, a target inside its own subtree, or a missing project.
 */
export function reorderProject(store: WorkspaceStore, id: string, targetId: string | null, where: ProjectDrop): void {
  store.setState((state) => {
    const moving = state.projects.find((p) => p.id === id);
    if (!moving) return {};
    const rest = state.projects.filter((p) => p.id !== id);
    if (where === 'root') {
      const lastRoot = rest.reduce((last, p, index) => (p.parentId === undefined ? index : last), -1);
      rest.splice(lastRoot + 1, 0, withParent(moving, undefined));
      return { projects: rest };
    }
    const target = targetId === null ? undefined : rest.find((p) => p.id === targetId);
    if (!target || projectDescendants(state.projects, id).has(target.id)) return {};
    if (where === 'inside') {
      // Last among the target's children: after the target's last descendant in the list.
      const below = projectDescendants(rest, target.id);
      const at = rest.reduce((last, p, index) => (below.has(p.id) || p.id === target.id ? index : last), -1);
      rest.splice(at + 1, 0, withParent(moving, target.id));
    } else {
      const at = rest.indexOf(target);
      rest.splice(where === 'before' ? at : at + 1, 0, withParent(moving, target.parentId));
    }
    return { projects: rest };
  });
}

/** Adds a copy of the project's own fields (not its tasks or child projects) right after it; gives its id. */
export function duplicateProject(store: WorkspaceStore, id: string): string | undefined {
  const original = store.getState().projects.find((p) => p.id === id);
  if (!original) return undefined;
  const copy: Project = { ...original, id: newRecordId('project') };
  delete copy.cloudPosition;
  store.setState((state) => {
    const projects = [...state.projects];
    projects.splice(projects.findIndex((p) => p.id === id) + 1, 0, copy);
    return { projects };
  });
  return copy.id;
}

/**
 * Removes a project. Nothing else is lost: its child projects move up to its parent, and its tasks
 * and time boxes go to the inbox.
 */
export function removeProject(store: WorkspaceStore, id: string): void {
  store.setState((state) => {
    const removed = state.projects.find((p) => p.id === id);
    if (!removed) return {};
    const projects = state.projects
      .filter((p) => p.id !== id)
      .map((p) => (p.parentId === id ? withParent(p, removed.parentId) : p));
    const tasks = state.tasks.map((t) => (t.projectId === id ? { ...t, projectId: '' } : t));
    const blocks = state.blocks.map((b) => {
      if (b.projectId !== id) return b;
      const next = { ...b };
      delete next.projectId;
      return next;
    });
    return {
      projects,
      tasks,
      blocks,
      ...(state.selectedProjectId === id ? { selectedProjectId: '' } : {}),
    };
  });
}
