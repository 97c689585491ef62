// The graph of linked pages: notes and days as nodes, their links as edges,
// laid out by the layout worker and drawn fitted into the view.
import { useEffect, useMemo, useState } from 'react';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import type { Workspace } from '../../workspace/workspace';
import { dailyLines } from '../../workspace/dailyNotes';
import { fitView, sortedTopology, topologyRevision, wrapLabel, type Frame, type Topology } from '../graph/layout';
import { linkableNotes, targetKey } from '../links';
import type { OpenPage } from './PageView';
import { notesText } from './texts';

const WIDTH = 900;
const HEIGHT = 600;

export function graphTopology(state: {
  notes: readonly unknown[];
  dailyNotes: Record<string, unknown>;
  noteLinkIndex: { sources: Record<string, { targetId: string; noteId?: string; date?: string }[]> };
}): { topology: Topology; labels: Map<string, string> } {
  const labels = new Map<string, string>();
  for (const note of linkableNotes(state.notes)) labels.set(`note:${note.id}`, note.title || notesText('untitled'));
  for (const date of Object.keys(state.dailyNotes))
    if (dailyLines(state.dailyNotes, date).some((l) => l.text.trim() !== '')) labels.set(`daily:${date}`, date);
  const edges = new Map<string, { from: string; to: string }>();
  for (const entries of Object.values(state.noteLinkIndex.sources))
    for (const entry of entries) {
      const from = entry.noteId !== undefined ? `note:${entry.noteId}` : `daily:${entry.date}`;
      const to = targetKey(entry.targetId);
      if (from !== to && labels.has(from) && labels.has(to)) edges.set(`${from}\n${to}`, { from, to });
    }
  const linked = new Set([...edges.values()].flatMap((e) => [e.from, e.to]));
  const topology = sortedTopology({
    nodes: [...labels.keys()].filter((id) => linked.has(id) || id.startsWith('note:')).map((id) => ({ id })),
    edges: [...edges.values()],
  });
  return { topology, labels };
}

export function GraphView({ workspace, open }: { workspace: Workspace; open: (page: OpenPage) => void }) {
  const notes = useStoreValue(workspace, (s) => s.notes);
  const dailyNotes = useStoreValue(workspace, (s) => s.dailyNotes);
  const index = useStoreValue(workspace, (s) => s.noteLinkIndex);
  const reduced = useStoreValue(workspace, (s) => s.reduceMotion);
  const { topology, labels } = useMemo(
    () => graphTopology({ notes, dailyNotes, noteLinkIndex: index }),
    [notes, dailyNotes, index],
  );
  const revision = topologyRevision(topology);
  const [frame, setFrame] = useState<Frame | null>(null);

  useEffect(() => {
    const worker = new Worker(new URL('../graph/layout.worker.ts', import.meta.url), { type: 'module' });
    worker.onmessage = (event: MessageEvent<Frame>) => setFrame(event.data);
    worker.postMessage({ type: 'active', active: true });
    worker.postMessage({ type: 'update', topology, revision, reduced });
    return () => worker.terminate();
  }, [revision, topology, reduced]);

  if (topology.nodes.length === 0) return <p className="graph-empty">{notesText('graph_empty')}</p>;
  const positions = new Map((frame?.positions ?? []).map((p) => [p.id, p]));
  const view = fitView(frame?.positions ?? [], WIDTH, HEIGHT);
  const at = (id: string) => {
    const p = positions.get(id);
    return p ? { x: (p.x - view.cx) * view.zoom + WIDTH / 2, y: (p.y - view.cy) * view.zoom + HEIGHT / 2 } : undefined;
  };
  return (
    <svg className="note-graph" data-testid="note-graph" viewBox={`0 0 ${WIDTH} ${HEIGHT}`} role="img">
      {topology.edges.map((edge) => {
        const a = at(edge.from);
        const b = at(edge.to);
        return a && b ? (
          <line key={`${edge.from}-${edge.to}`} x1={a.x} y1={a.y} x2={b.x} y2={b.y} className="graph-edge" />
        ) : null;
      })}
      {topology.nodes.map((node) => {
        const p = at(node.id);
        if (!p) return null;
        const daily = node.id.startsWith('daily:');
        const go = () =>
          daily
            ? open({ kind: 'daily', date: node.id.slice(6) })
            : open({ kind: 'note', id: node.id.slice(5), title: labels.get(node.id) ?? '' });
        return (
          <g key={node.id} className={`graph-node${daily ? ' graph-node-daily' : ''}`} onClick={go} data-node={node.id}>
            <circle cx={p.x} cy={p.y} r={daily ? 6 : 8} />
            {wrapLabel(labels.get(node.id) ?? node.id).map((line, i) => (
              <text key={i} x={p.x} y={p.y + 22 + i * 14} textAnchor="middle">
                {line}
              </text>
            ))}
          </g>
        );
      })}
    </svg>
  );
}
