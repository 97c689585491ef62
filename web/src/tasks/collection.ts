// Order within a collection, moving runs of tasks, and the parent/child tree.
import type { Task } from '../workspace/records';

function createdTime(value: string | undefined): number | null {
  if (!value) return null;
  const time = /^\d{4}-\d{2}-\d{2}$/.test(value) ? new Date(`${value}T00:00:00`).getTime() : Date.parse(value);
  return Number.isNaN(time) ? null : time;
}

/** Collection order: hand-placed positions, then creation time (newest first in the inbox). */
export function compareInCollection(a: Task, b: Task, newestFirst: boolean): number {
  const ao = a.collectionOrder;
  const bo = b.collectionOrder;
  if (ao !== undefined || bo !== undefined) {
    if (ao === undefined) return newestFirst ? -1 : 1;
    if (bo === undefined) return newestFirst ? 1 : -1;
    return ao - bo;
  }
  const at = createdTime(a.createdAt);
  const bt = createdTime(b.createdAt);
  if (at === null || bt === null) return at === bt ? 0 : at === null ? -1 : 1;
  return newestFirst ? bt - at : at - bt;
}

export function sortedInCollection(tasks: readonly Task[], newestFirst: boolean): Task[] {
  return [...tasks].sort((a, b) => compareInCollection(a, b, newestFirst));
}

/** Positions for n tasks put above all others. */
export function topOrders(tasks: readonly Task[], count: number): number[] {
  let min = 0;
  for (const task of tasks)
    if (task.collectionOrder !== undefined && task.collectionOrder < min) min = task.collectionOrder;
  return Array.from({ length: count }, (_, i) => min - count + i);
}

/** The shown order with the moved ids, kept in their order, as one run before or after the target. */
export function moveIds(
  order: readonly string[],
  moved: readonly string[],
  target: string,
  where: 'before' | 'after',
): string[] {
  const shown = new Set(order);
  const moving = new Set(moved.filter((id) => id !== target && shown.has(id)));
  if (moving.size === 0 || !shown.has(target)) return [...order];
  const run = order.filter((id) => moving.has(id));
  const rest = order.filter((id) => !moving.has(id));
  const at = rest.indexOf(target) + (where === 'after' ? 1 : 0);
  return [...rest.slice(0, at), ...run, ...rest.slice(at)];
}

/** Puts a new task right after another and renumbers the collection; unchanged when the other is missing. */
export function insertAfter(tasks: readonly Task[], afterId: string, added: Task, newestFirst: boolean): Task[] {
  const stored = tasks.findIndex((task) => task.id === afterId);
  if (stored < 0) return [...tasks];
  const ordered = sortedInCollection(tasks, newestFirst);
  ordered.splice(ordered.findIndex((task) => task.id === afterId) + 1, 0, added);
  const orderOf = new Map(ordered.map((task, index) => [task.id, index]));
  const renumber = (task: Task) => {
    const index = orderOf.get(task.id) ?? 0;
    return task.collectionOrder === index ? task : { ...task, collectionOrder: index };
  };
  const list = tasks.map(renumber);
  list.splice(stored + 1, 0, renumber(added));
  return list;
}

export interface TreeRow {
  task: Task;
  depth: number;
  hasChildren: boolean;
}

/** The tasks as a tree in list order, children of collapsed tasks left out, each task once. */
export function taskTree(tasks: readonly Task[], collapsed: ReadonlySet<string> = new Set()): TreeRow[] {
  const inList = new Set(tasks.map((task) => task.id));
  const children = new Map<string, Task[]>();
  for (const task of tasks) {
    if (task.parentId === undefined || !inList.has(task.parentId)) continue;
    const siblings = children.get(task.parentId) ?? [];
    siblings.push(task);
    children.set(task.parentId, siblings);
  }
  const rows: TreeRow[] = [];
  const listed = new Set<string>();
  const visit = (task: Task, depth: number) => {
    if (listed.has(task.id)) return;
    listed.add(task.id);
    const kids = children.get(task.id) ?? [];
    rows.push({ task, depth, hasChildren: kids.length > 0 });
    if (!collapsed.has(task.id)) for (const child of kids) visit(child, depth + 1);
  };
  for (const task of tasks) if (task.parentId === undefined || !inList.has(task.parentId)) visit(task, 0);
  return rows;
}
