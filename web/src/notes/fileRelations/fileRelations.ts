// The file relations graph: notes, canvases, tasks and days as nodes, and as
// edges the links between pages, the parent/child tree of tasks and what a
// canvas embeds. Pure, so the page only lays out and draws what this gives.
import type { NoteLinkIndex } from '../links';
import { linkableNotes, targetKey } from '../links';

export type RelationNodeKind = 'note' | 'canvas' | 'task' | 'daily';
/** "link": a page links to another; "parent": a task holds a subtask; "embed": a canvas shows an item. */
export type RelationEdgeKind = 'link' | 'parent' | 'embed';

export interface RelationNode {
  id: string;
  kind: RelationNodeKind;
  label: string;
}

export interface RelationEdge {
  from: string;
  to: string;
  kind: RelationEdgeKind;
}

export interface RelationGraph {
  nodes: RelationNode[];
  edges: RelationEdge[];
}

export interface RelationSource {
  notes: readonly unknown[];
  tasks: readonly unknown[];
  noteLinkIndex: Pick<NoteLinkIndex, 'sources'>;
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/**
 * The whole graph. Notes and canvases are always nodes; tasks and days only
 * when an edge reaches them, since most tasks relate to nothing and would
 * bury the pages. Edges whose ends are unknown (deleted notes, titles that
 * name no page) and edges of a node to itself are left out; each edge once.
 */
export function fileRelations(source: RelationSource, untitled: string): RelationGraph {
  const pages = new Map<string, RelationNode>();
  for (const note of linkableNotes(source.notes))
    pages.set(`note:${note.id}`, { id: `note:${note.id}`, kind: 'note', label: note.title || untitled });
  for (const note of source.notes)
    if (isRecord(note) && note.kind === 'canvas' && typeof note.id === 'string') {
      const title = typeof note.title === 'string' ? note.title : '';
      pages.set(`note:${note.id}`, { id: `note:${note.id}`, kind: 'canvas', label: title || untitled });
    }
  const tasks = new Map<string, RelationNode>();
  const parents: [string, string][] = [];
  for (const task of source.tasks)
    if (isRecord(task) && typeof task.id === 'string') {
      const title = typeof task.title === 'string' ? task.title : '';
      tasks.set(`task:${task.id}`, { id: `task:${task.id}`, kind: 'task', label: title || untitled });
      if (typeof task.parentId === 'string') parents.push([`task:${task.parentId}`, `task:${task.id}`]);
    }
  const known = (id: string): RelationNode | undefined => {
    const found = pages.get(id) ?? tasks.get(id);
    if (found) return found;
    const date = id.startsWith('daily:') ? id.slice(6) : undefined;
    return date ? { id, kind: 'daily', label: date } : undefined;
  };

  const edges = new Map<string, RelationEdge>();
  const used = new Map<string, RelationNode>();
  const add = (from: string, to: string, kind: RelationEdgeKind) => {
    const a = known(from);
    const b = known(to);
    if (!a || !b || from === to) return;
    used.set(from, a);
    used.set(to, b);
    edges.set(`${kind}\n${from}\n${to}`, { from, to, kind });
  };
  for (const entries of Object.values(source.noteLinkIndex.sources))
    for (const entry of entries) {
      const from =
        entry.noteId !== undefined ? `note:${entry.noteId}` : entry.date !== undefined ? `daily:${entry.date}` : '';
      if (from === '') continue;
      add(from, targetKey(entry.targetId), pages.get(from)?.kind === 'canvas' ? 'embed' : 'link');
    }
  for (const [parent, child] of parents) add(parent, child, 'parent');

  const nodes = new Map(pages);
  for (const [id, node] of used) nodes.set(id, node);
  return {
    nodes: [...nodes.values()].sort((a, b) => byText(a.id, b.id)),
    edges: [...edges.values()].sort((a, b) => byText(a.from, b.from) || byText(a.to, b.to) || byText(a.kind, b.kind)),
  };
}

/** The part of the graph around one node: it and every node within `depth` edges, either way. */
export function localRelations(graph: RelationGraph, centre: string, depth = 1): RelationGraph {
  if (!graph.nodes.some((n) => n.id === centre)) return { nodes: [], edges: [] };
  const kept = new Set([centre]);
  let frontier = [centre];
  for (let step = 0; step < depth && frontier.length > 0; step++) {
    const next: string[] = [];
    for (const edge of graph.edges)
      for (const [here, there] of [
        [edge.from, edge.to],
        [edge.to, edge.from],
      ])
        if (frontier.includes(here) && !kept.has(there)) {
          kept.add(there);
          next.push(there);
        }
    frontier = next;
  }
  return {
    nodes: graph.nodes.filter((n) => kept.has(n.id)),
    edges: graph.edges.filter((e) => kept.has(e.from) && kept.has(e.to)),
  };
}

/** Where clicking a node goes: the note or canvas, the day, or the projects page for a task. */
export function relationAddress(node: RelationNode): string {
  const id = node.id.slice(node.id.indexOf(':') + 1);
  switch (node.kind) {
    case 'note':
    case 'canvas':
      return `/notes?note=${encodeURIComponent(id)}`;
    case 'daily':
      return `/notes?page=${encodeURIComponent(id)}`;
    case 'task':
      return '/projects';
  }
}
