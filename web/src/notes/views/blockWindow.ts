// Which parts of a long page hold live editors. A page is cut into runs of
// blocks; a run gets its editors while it is on screen or near it (and while
// one of its editors has the focus), and otherwise stands as an empty box of
// the height it last had, or of an estimate before it was ever shown. One
// editor per block costs milliseconds, so a note of tens of thousands of
// lines would otherwise keep the page busy for minutes before it shows.
import { useCallback, useEffect, useRef, useState } from 'react';
import type { NoteBlock } from '../blocks';

/** Blocks in one run. */
export const RUN_BLOCKS = 100;
/** Pages of at most this many blocks are drawn whole. */
export const WHOLE_PAGE_BLOCKS = 4 * RUN_BLOCKS;
/** How far outside the visible part of the page a run is given its editors, in pixels. */
const NEAR_PX = 1500;
/** The runs a page shows before the first look at the screen. */
const FIRST_RUNS = 2;

const LINE_PX = 26;
const CHARACTERS_PER_LINE = 90;

export interface BlockRun {
  index: number;
  start: number;
  end: number;
}

export function runsOf(count: number): BlockRun[] {
  const runs: BlockRun[] = [];
  for (let start = 0, index = 0; start < count; start += RUN_BLOCKS, index += 1)
    runs.push({ index, start, end: Math.min(count, start + RUN_BLOCKS) });
  return runs;
}

/** A run's height before it was ever drawn: a line per 90 characters of each of its lines. */
export function estimatedRunHeight(blocks: readonly NoteBlock[], run: BlockRun): number {
  let lines = 0;
  for (let at = run.start; at < run.end; at += 1)
    for (const line of blocks[at].text.split('\n')) lines += Math.max(1, Math.ceil(line.length / CHARACTERS_PER_LINE));
  return lines * LINE_PX;
}

/**
 * The nearest ancestor that scrolls the page vertically; null means the
 * window. A box that may scroll but grows with its content (no bounded
 * height) scrolls nothing: everything in it would count as in view.
 */
function scrollParentOf(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if ((overflowY === 'auto' || overflowY === 'scroll') && node.scrollHeight > node.clientHeight) return node;
  }
  return null;
}

export interface LiveRuns {
  /** The live runs; a new set whenever one comes or goes. */
  live: ReadonlySet<number>;
  /** Whether the run draws its editors. */
  isLive: (index: number) => boolean;
  /** The height a run that is not live keeps, when it was ever measured. */
  measured: (index: number) => number | undefined;
  /** The ref of a run's box. */
  observe: (index: number) => (element: HTMLElement | null) => void;
  /** Makes a run live at once (the caret goes into one of its blocks). */
  wake: (index: number) => void;
}

export function useLiveRuns(windowed: boolean): LiveRuns {
  const [live, setLive] = useState<ReadonlySet<number>>(() => new Set(Array.from({ length: FIRST_RUNS }, (_, i) => i)));
  const heights = useRef(new Map<number, number>());
  const elements = useRef(new Map<number, HTMLElement>());
  const observer = useRef<IntersectionObserver | null>(null);

  const change = useCallback((index: number, on: boolean) => {
    setLive((current) => {
      if (current.has(index) === on) return current;
      const next = new Set(current);
      if (on) next.add(index);
      else next.delete(index);
      return next;
    });
  }, []);

  const ensureObserver = useCallback(
    (element: HTMLElement): IntersectionObserver | null => {
      if (observer.current || typeof IntersectionObserver === 'undefined') return observer.current;
      observer.current = new IntersectionObserver(
        (entries) => {
          for (const entry of entries) {
            const target = entry.target as HTMLElement;
            const index = Number(target.dataset.run);
            if (entry.isIntersecting) change(index, true);
            else if (!target.contains(document.activeElement)) {
              heights.current.set(index, entry.boundingClientRect.height);
              change(index, false);
            }
          }
        },
        { root: scrollParentOf(element), rootMargin: `${NEAR_PX}px 0px` },
      );
      return observer.current;
    },
    [change],
  );

  useEffect(
    () => () => {
      observer.current?.disconnect();
      observer.current = null;
    },
    [],
  );

  // One ref per run for the page's life: a new one each render would make
  // React detach and attach every box, and the observer report them all again.
  const refs = useRef(new Map<number, (element: HTMLElement | null) => void>());
  const observe = (index: number) => {
    let ref = refs.current.get(index);
    if (!ref) {
      ref = (element) => {
        const previous = elements.current.get(index);
        if (previous === element) return;
        if (previous) observer.current?.unobserve(previous);
        if (!element) {
          elements.current.delete(index);
          return;
        }
        elements.current.set(index, element);
        ensureObserver(element)?.observe(element);
      };
      refs.current.set(index, ref);
    }
    return ref;
  };

  return {
    live,
    isLive: (index) => !windowed || live.has(index),
    measured: (index) => heights.current.get(index),
    observe,
    wake: (index) => change(index, true),
  };
}
