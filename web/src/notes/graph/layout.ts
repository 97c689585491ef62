// The force layout of the records graph, run by the layout worker: the
// topology in, frames of positions out. Pure and synchronous, so tests drive
// it tick by tick; the worker adds only the message protocol and the clock.
import {
  forceCollide,
  forceLink,
  forceManyBody,
  forceSimulation,
  forceX,
  forceY,
  type Simulation,
  type SimulationLinkDatum,
  type SimulationNodeDatum,
} from 'd3-force';

export interface Topology {
  nodes: { id: string }[];
  edges: { from: string; to: string }[];
}

export interface Frame {
  positions: { id: string; x: number; y: number }[];
  alpha: number;
  running: boolean;
  revision: string;
  initial: boolean;
}

interface LayoutNode extends SimulationNodeDatum {
  id: string;
}

export const GOLDEN_ANGLE = 2.399963229728653;
const ALPHA_DECAY = 1 - Math.pow(0.001, 1 / 300);
const INITIAL_TICKS = 12;
const SETTLE_TICKS = 320;
const NEIGHBOUR_RADIUS = 80;

/** The same pseudo-random sequence every run, so equal topologies lay out alike. */
function lcg(): () => number {
  let state = 1;
  return () => (state = (1664525 * state + 1013904223) % 4294967296) / 4294967296;
}

/** Nodes by id and edges by from, then to: the order the host and the layout agree on. */
export function sortedTopology(topology: Topology): Topology {
  const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
  return {
    nodes: [...topology.nodes].sort((a, b) => byText(a.id, b.id)),
    edges: [...topology.edges].sort((a, b) => byText(a.from, b.from) || byText(a.to, b.to)),
  };
}

export function topologyRevision(topology: Topology): string {
  return JSON.stringify(sortedTopology(topology));
}

export class GraphLayout {
  private nodes: LayoutNode[] = [];
  private pinned: LayoutNode | undefined;
  private revision = '';
  private readonly simulation: Simulation<LayoutNode, SimulationLinkDatum<LayoutNode>>;

  constructor() {
    this.simulation = forceSimulation<LayoutNode>([])
      .velocityDecay(0.4)
      .alphaDecay(ALPHA_DECAY)
      .randomSource(lcg())
      .force('charge', forceManyBody<LayoutNode>().strength(-1000))
      .force('x', forceX<LayoutNode>(0).strength(0.1))
      .force('y', forceY<LayoutNode>(0).strength(0.1))
      .force('collide', forceCollide<LayoutNode>(60).strength(0.5))
      .stop();
  }

  update(topology: Topology, revision: string, reduced: boolean): Frame {
    const sorted = sortedTopology(topology);
    const known = new Map(this.nodes.map((node) => [node.id, node]));
    const hadNodes = this.nodes.length > 0;
    const neighbours = (id: string) =>
      sorted.edges.flatMap((e) => (e.from === id ? [e.to] : e.to === id ? [e.from] : [])).filter((n) => known.has(n));
    this.nodes = sorted.nodes.map(({ id }, i) => {
      const existing = known.get(id);
      if (existing) return existing;
      const around = neighbours(id).map((n) => known.get(n)!);
      const angle = i * GOLDEN_ANGLE;
      if (around.length > 0) {
        const cx = around.reduce((sum, n) => sum + (n.x ?? 0), 0) / around.length;
        const cy = around.reduce((sum, n) => sum + (n.y ?? 0), 0) / around.length;
        return {
          id,
          x: cx + NEIGHBOUR_RADIUS * Math.cos(angle),
          y: cy + NEIGHBOUR_RADIUS * Math.sin(angle),
          vx: 0,
          vy: 0,
        };
      }
      const radius = 60 * Math.sqrt(i + 1);
      return { id, x: radius * Math.cos(angle), y: radius * Math.sin(angle), vx: 0, vy: 0 };
    });
    const ids = new Set(this.nodes.map((n) => n.id));
    if (this.pinned && !ids.has(this.pinned.id)) {
      this.pinned = undefined;
      this.simulation.alphaTarget(0);
    }
    const links = sorted.edges
      .filter((e) => e.from !== e.to && ids.has(e.from) && ids.has(e.to))
      .map((e) => ({ source: e.from, target: e.to }));
    this.simulation.nodes(this.nodes);
    this.simulation.force(
      'link',
      forceLink<LayoutNode, SimulationLinkDatum<LayoutNode>>(links)
        .id((n) => n.id)
        .distance(250),
    );
    this.simulation.alpha(hadNodes ? Math.max(0.3, this.simulation.alpha()) : 1);
    this.revision = revision;
    if (reduced) return { ...this.settle(), initial: true };
    this.simulation.tick(INITIAL_TICKS);
    return this.frame(true);
  }

  pin(id: string, x: number, y: number): Frame {
    if (this.pinned && this.pinned.id !== id) this.unfix(this.pinned);
    const node = this.nodes.find((n) => n.id === id);
    if (node) {
      node.fx = x;
      node.fy = y;
      node.x = x;
      node.y = y;
      node.vx = 0;
      node.vy = 0;
      this.pinned = node;
      this.simulation.alpha(Math.max(0.3, this.simulation.alpha())).alphaTarget(0.3);
    }
    return this.frame(false);
  }

  release(): void {
    if (this.pinned) this.unfix(this.pinned);
    this.pinned = undefined;
    this.simulation.alphaTarget(0);
  }

  /** Releases any pin and runs the layout to rest. */
  settle(): Frame {
    this.release();
    this.simulation.tick(SETTLE_TICKS);
    return this.frame(false);
  }

  tick(): Frame {
    this.simulation.tick();
    return this.frame(false);
  }

  running(): boolean {
    return this.nodes.length > 0 && (this.simulation.alpha() > this.simulation.alphaMin() || this.pinned !== undefined);
  }

  private unfix(node: LayoutNode): void {
    node.fx = null;
    node.fy = null;
  }

  private frame(initial: boolean): Frame {
    return {
      positions: this.nodes.map((n) => ({ id: n.id, x: n.x ?? 0, y: n.y ?? 0 })),
      alpha: this.simulation.alpha(),
      running: this.running(),
      revision: this.revision,
      initial,
    };
  }
}

// ---- what the host view needs ----

/** Where node i stands before the first frame arrives. */
export function provisionalPosition(i: number): { x: number; y: number } {
  const r = 60 * Math.sqrt(i + 1);
  return { x: r * Math.cos(2.399963 * i), y: r * Math.sin(2.399963 * i) };
}

/** The zoom and centre that fit a frame into a view of this size. */
export function fitView(
  positions: readonly { x: number; y: number }[],
  width: number,
  height: number,
): { zoom: number; cx: number; cy: number } {
  if (positions.length === 0) return { zoom: 1, cx: 0, cy: 0 };
  const xs = positions.map((p) => p.x);
  const ys = positions.map((p) => p.y);
  const [minX, maxX, minY, maxY] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
  const zoom = Math.max(
    0.03,
    Math.min(1.4, (width - 160) / Math.max(120, maxX - minX), (height - 100) / Math.max(120, maxY - minY)),
  );
  return { zoom, cx: (minX + maxX) / 2, cy: (minY + maxY) / 2 };
}

export const MIN_ZOOM = 0.03;
export const MAX_ZOOM = 4;

/** A node label in at most two lines of 22 width units (characters beyond ASCII count 2), cut with "…". */
export function wrapLabel(label: string): string[] {
  const width = (c: string) => (c.codePointAt(0)! > 0x7f ? 2 : 1);
  const lines: string[] = [];
  let line = '';
  let used = 0;
  for (const c of label) {
    if (used + width(c) > 22) {
      lines.push(line);
      if (lines.length === 2) break;
      line = '';
      used = 0;
    }
    line += c;
    used += width(c);
  }
  if (lines.length < 2) {
    if (line !== '' || lines.length === 0) lines.push(line);
    return lines;
  }
  const second = [...lines[1]];
  while (second.length > 0 && second.reduce((s, c) => s + width(c), 0) + 1 > 22) second.pop();
  return [lines[0], `${second.join('')}…`];
}
