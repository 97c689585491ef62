import { afterEach, describe, expect, it, vi } from 'vitest';
import { fitView, GraphLayout, provisionalPosition, topologyRevision, wrapLabel, type Topology } from './layout';
import { createLayoutWorker } from './layout.worker';

const topo = (ids: string[], edges: [string, string][] = []): Topology => ({
  nodes: ids.map((id) => ({ id })),
  edges: edges.map(([from, to]) => ({ from, to })),
});
const positionOf = (frame: { positions: { id: string; x: number; y: number }[] }, id: string) =>
  frame.positions.find((p) => p.id === id)!;

describe('graph layout', () => {
  it('keeps every node where it was for the same topology and lays out alike each time', () => {
    const t = topo(['note:b', 'note:a', 'task:1'], [['note:a', 'task:1']]);
    const layout = new GraphLayout();
    const first = layout.update(t, topologyRevision(t), false);
    expect(first.initial).toBe(true);
    expect(first.positions.map((p) => p.id)).toEqual(['note:a', 'note:b', 'task:1']);
    const again = new GraphLayout().update(t, topologyRevision(t), false);
    expect(again.positions).toEqual(first.positions);
    const known = layout.update(t, topologyRevision(t), true);
    expect(known.positions.length).toBe(3);
  });

  it('places a new node linked to one known node 80 units from it', () => {
    const layout = new GraphLayout();
    const anchor = positionOf(layout.update(topo(['a']), 'r1', true), 'a');
    // Forces frozen, to see where the new node was put before the simulation moves it.
    const internal = layout as unknown as { simulation: { tick: () => void } };
    internal.simulation.tick = () => undefined;
    const frame = layout.update(topo(['a', 'b'], [['b', 'a']]), 'r2', false);
    const a = positionOf(frame, 'a');
    const b = positionOf(frame, 'b');
    expect(a).toEqual(anchor);
    expect(Math.hypot(b.x - a.x, b.y - a.y)).toBeCloseTo(80, 6);
  });

  it('settles at once with reduced motion and ignores an edge from a node to itself', () => {
    const layout = new GraphLayout();
    const frame = layout.update(topo(['a', 'b'], [['a', 'a']]), 'r', true);
    expect(frame.running).toBe(false);
    expect(frame.initial).toBe(true);
    expect(Number.isFinite(positionOf(frame, 'a').x)).toBe(true);
  });

  it('holds a pinned node at its point and keeps running until released', () => {
    const layout = new GraphLayout();
    layout.update(topo(['a', 'b'], [['a', 'b']]), 'r', true);
    let frame = layout.pin('a', 500, -200);
    for (let i = 0; i < 400; i += 1) frame = layout.tick();
    expect(positionOf(frame, 'a')).toEqual({ id: 'a', x: 500, y: -200 });
    expect(frame.running).toBe(true);
    layout.release();
    expect(layout.settle().running).toBe(false);
    const gone = layout.update(topo(['b']), 'r2', true);
    expect(gone.positions.map((p) => p.id)).toEqual(['b']);
  });
});

describe('the worker protocol', () => {
  afterEach(() => vi.useRealTimers());

  it('answers an initial frame, then runs frames only while active and not at rest', () => {
    vi.useFakeTimers();
    const frames: { initial: boolean; running: boolean }[] = [];
    const handle = createLayoutWorker((f) => frames.push(f));
    handle({ type: 'update', topology: topo(['a', 'b'], [['a', 'b']]), revision: 'r', reduced: false });
    expect(frames).toHaveLength(1);
    expect(frames[0].initial).toBe(true);
    vi.advanceTimersByTime(200);
    expect(frames).toHaveLength(1);
    handle({ type: 'active', active: true });
    vi.advanceTimersByTime(1000 / 60 + 1);
    expect(frames.length).toBe(2);
    handle({ type: 'active', active: false });
    vi.advanceTimersByTime(1000);
    expect(frames.length).toBe(2);
    handle({ type: 'active', active: true });
    vi.advanceTimersByTime(60_000);
    expect(frames.at(-1)!.running).toBe(false);
    const settledAt = frames.length;
    vi.advanceTimersByTime(1000);
    expect(frames.length).toBe(settledAt);
  });

  it('with reduced motion answers settled frames and starts no loop', () => {
    vi.useFakeTimers();
    const frames: { running: boolean }[] = [];
    const handle = createLayoutWorker((f) => frames.push(f));
    handle({ type: 'active', active: true });
    handle({ type: 'update', topology: topo(['a', 'b']), revision: 'r', reduced: true });
    handle({ type: 'pin', id: 'a', x: 1, y: 1 });
    handle({ type: 'release' });
    expect(frames.at(-1)!.running).toBe(false);
    const count = frames.length;
    vi.advanceTimersByTime(1000);
    expect(frames.length).toBe(count);
  });
});

describe('host view helpers', () => {
  it('fits, places provisionally and wraps labels', () => {
    expect(
      fitView(
        [
          { x: -100, y: 0 },
          { x: 100, y: 50 },
        ],
        1000,
        600,
      ),
    ).toEqual({ zoom: 1.4, cx: 0, cy: 25 });
    expect(
      fitView(
        [
          { x: -1e6, y: 0 },
          { x: 1e6, y: 0 },
        ],
        1000,
        600,
      ).zoom,
    ).toBe(0.03);
    expect(provisionalPosition(0)).toEqual({ x: 60, y: 0 });
    expect(wrapLabel('short')).toEqual(['short']);
    expect(wrapLabel('a'.repeat(30))).toEqual(['a'.repeat(22), 'a'.repeat(8)]);
    expect(wrapLabel('a'.repeat(60))).toEqual(['a'.repeat(22), `${'a'.repeat(21)}…`]);
    expect(wrapLabel('日'.repeat(12))).toEqual(['日'.repeat(11), '日']);
    expect(
      topologyRevision(
        topo(
          ['b', 'a'],
          [
            ['b', 'a'],
            ['a', 'b'],
          ],
        ),
      ),
    ).toBe('{"nodes":[{"id":"a"},{"id":"b"}],"edges":[{"from":"a","to":"b"},{"from":"b","to":"a"}]}');
  });
});
