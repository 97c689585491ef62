// The file graph plugin's page: how notes, canvases, tasks and days relate,
// for everything or around one page, laid out by the force layout and drawn
// fitted into the view. Clicking a node opens it.
import { useCallback, useMemo, useState, useSyncExternalStore } from 'react';
import { currentLocale, type Locale } from '../../shell/i18n';
import { useOptionalWorkspace } from '../../workspace/WorkspaceProvider';
import { isPluginActive } from '../../plugins/host';
import { FILE_GRAPH_PLUGIN_ID } from '../../plugins/builtin/simple';
import { pluginManual, pluginName } from '../../plugins/texts';
import { fitView, GraphLayout, topologyRevision, wrapLabel } from '../graph/layout';
import {
  fileRelations,
  localRelations,
  relationAddress,
  type RelationEdgeKind,
  type RelationGraph,
  type RelationNode,
} from './fileRelations';
import { fileRelationsText } from './texts';
import { pageText } from '../../focusPages/texts';
import './fileRelations.css';

const EDGE_KINDS: readonly RelationEdgeKind[] = ['link', 'parent', 'embed'];
const WIDTH = 960;
const HEIGHT = 620;

const CENTRED_TICKS = 320;

/**
 * Positions of the layout run to rest at once (the page draws one still picture), fitted into
 * the view. Around one page that page is held at the middle, so its neighbours ring it.
 */
function settledPositions(graph: RelationGraph, centre: string | null): Map<string, { x: number; y: number }> {
  const topology = { nodes: graph.nodes.map(({ id }) => ({ id })), edges: graph.edges };
  const layout = new GraphLayout();
  let frame = layout.update(topology, topologyRevision(topology), centre === null);
  if (centre !== null) {
    layout.pin(centre, 0, 0);
    for (let i = 0; i < CENTRED_TICKS; i++) frame = layout.tick();
  }
  const view = fitView(frame.positions, WIDTH, HEIGHT);
  return new Map(
    frame.positions.map((p) => [
      p.id,
      { x: (p.x - view.cx) * view.zoom + WIDTH / 2, y: (p.y - view.cy) * view.zoom + HEIGHT / 2 },
    ]),
  );
}

export function FileRelationsPage({
  onOpen,
  onMarket,
  locale = currentLocale(),
}: {
  onOpen: (address: string) => void;
  onMarket: () => void;
  locale?: Locale;
}) {
  const store = useOptionalWorkspace()?.store;
  const subscribe = useCallback((l: () => void) => store?.subscribe(l) ?? (() => {}), [store]);
  const state = useSyncExternalStore(subscribe, () => store?.getState());
  const notes = state?.notes;
  const tasks = state?.tasks;
  const index = state?.noteLinkIndex;
  const untitled = fileRelationsText('untitled', locale);
  const whole = useMemo(
    () =>
      notes && tasks && index
        ? fileRelations({ notes, tasks, noteLinkIndex: index }, untitled)
        : { nodes: [], edges: [] },
    [notes, tasks, index, untitled],
  );
  const [local, setLocal] = useState(false);
  const [picked, setPicked] = useState<string | null>(null);
  const first = whole.nodes.find((n) => n.kind !== 'task') ?? whole.nodes[0];
  const centre = picked && whole.nodes.some((n) => n.id === picked) ? picked : (first?.id ?? null);
  const graph = useMemo(
    () => (local ? (centre ? localRelations(whole, centre) : { nodes: [], edges: [] }) : whole),
    [local, centre, whole],
  );
  const positions = useMemo(() => settledPositions(graph, local ? centre : null), [graph, local, centre]);
  if (!state) return null;

  if (!isPluginActive(state.plugins, FILE_GRAPH_PLUGIN_ID))
    return (
      <section className="file-relations-page file-relations-off" data-testid="file-relations-page">
        <p>{fileRelationsText('disabled', locale)}</p>
        <button type="button" onClick={onMarket}>
          {pageText('plugin_market', locale)}
        </button>
      </section>
    );

  const open = (node: RelationNode) => onOpen(relationAddress(node));
  return (
    <section className="file-relations-page" data-testid="file-relations-page">
      <header className="file-relations-header">
        <div>
          <h2>{pluginName(FILE_GRAPH_PLUGIN_ID, locale)}</h2>
          <p className="file-relations-muted">{pluginManual(FILE_GRAPH_PLUGIN_ID, locale)[1]}</p>
        </div>
        <div className="file-relations-controls">
          <div role="group" className="file-relations-scope">
            <button type="button" aria-pressed={!local} onClick={() => setLocal(false)}>
              {fileRelationsText('global', locale)}
            </button>
            <button type="button" aria-pressed={local} onClick={() => setLocal(true)}>
              {fileRelationsText('local', locale)}
            </button>
          </div>
          {local && (
            <label>
              {fileRelationsText('page', locale)}{' '}
              <select value={centre ?? ''} onChange={(event) => setPicked(event.target.value)}>
                {whole.nodes.map((node) => (
                  <option key={node.id} value={node.id}>
                    {node.label}
                  </option>
                ))}
              </select>
            </label>
          )}
        </div>
      </header>
      <ul className="file-relations-legend">
        <li className="legend-link">{fileRelationsText('legend_link', locale)}</li>
        <li className="legend-parent">{fileRelationsText('legend_parent', locale)}</li>
        <li className="legend-embed">{fileRelationsText('legend_embed', locale)}</li>
      </ul>
      {graph.nodes.length === 0 ? (
        <p className="file-relations-muted">{fileRelationsText('empty', locale)}</p>
      ) : (
        <svg
          className="file-relations-graph"
          data-testid="file-relations-graph"
          viewBox={`0 0 ${WIDTH} ${HEIGHT}`}
          role="img"
          aria-label={pluginName(FILE_GRAPH_PLUGIN_ID, locale)}
        >
          <defs>
            {EDGE_KINDS.map((kind) => (
              <marker
                key={kind}
                id={`file-relations-arrow-${kind}`}
                className={`relation-arrow-${kind}`}
                viewBox="0 0 10 10"
                refX="18"
                refY="5"
                markerWidth="7"
                markerHeight="7"
                orient="auto"
              >
                <path d="M0,0 L10,5 L0,10 z" />
              </marker>
            ))}
          </defs>
          {graph.edges.map((edge) => {
            const a = positions.get(edge.from);
            const b = positions.get(edge.to);
            return a && b ? (
              <line
                key={`${edge.kind}-${edge.from}-${edge.to}`}
                x1={a.x}
                y1={a.y}
                x2={b.x}
                y2={b.y}
                className={`relation-edge relation-edge-${edge.kind}`}
                data-edge={`${edge.from}>${edge.to}`}
                markerEnd={`url(#file-relations-arrow-${edge.kind})`}
              />
            ) : null;
          })}
          {graph.nodes.map((node) => {
            const p = positions.get(node.id);
            if (!p) return null;
            return (
              <g
                key={node.id}
                className={`relation-node relation-node-${node.kind}${local && node.id === centre ? ' relation-node-centre' : ''}`}
                data-node={node.id}
                role="link"
                tabIndex={0}
                onClick={() => open(node)}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') open(node);
                }}
              >
                {node.kind === 'task' || node.kind === 'canvas' ? (
                  <rect x={p.x - 8} y={p.y - 8} width={16} height={16} rx={node.kind === 'task' ? 3 : 0} />
                ) : (
                  <circle cx={p.x} cy={p.y} r={node.kind === 'daily' ? 6 : 9} />
                )}
                <title>{node.label}</title>
                {wrapLabel(node.label).map((line, i) => (
                  <text key={i} x={p.x} y={p.y + 24 + i * 14} textAnchor="middle">
                    {line}
                  </text>
                ))}
              </g>
            );
          })}
        </svg>
      )}
    </section>
  );
}
