import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { documentFromMarkdown, type NoteBlock } from '../blocks';
import { BlockEditor } from './BlockEditor';
import { RUN_BLOCKS, WHOLE_PAGE_BLOCKS } from './blockWindow';

/** Intersection observers told by the test which boxes are near the screen (the editors have their own). */
class FakeObserver {
  static made: FakeObserver[] = [];
  readonly watched = new Set<Element>();
  constructor(
    private readonly callback: IntersectionObserverCallback,
    readonly options?: IntersectionObserverInit,
  ) {
    FakeObserver.made.push(this);
  }
  /** The one that watches the page's runs. */
  static get runs(): FakeObserver {
    return FakeObserver.made.find((o) => [...o.watched].some((e) => (e as HTMLElement).dataset.run !== undefined))!;
  }
  observe(element: Element) {
    this.watched.add(element);
  }
  unobserve(element: Element) {
    this.watched.delete(element);
  }
  disconnect() {
    this.watched.clear();
  }
  /** Reports the boxes of these runs as near the screen (true) or far from it (false). */
  report(runs: Record<number, boolean>, height = 1234) {
    const entries = [...this.watched]
      .filter((element) => (element as HTMLElement).dataset.run! in runs)
      .map((element) => ({
        target: element,
        isIntersecting: runs[Number((element as HTMLElement).dataset.run)],
        boundingClientRect: { height } as DOMRectReadOnly,
      })) as unknown as IntersectionObserverEntry[];
    act(() => this.callback(entries, this as unknown as IntersectionObserver));
  }
}

const lines = (count: number) => Array.from({ length: count }, (_, i) => `line ${i}`).join('\n');
const editorsOf = (root: HTMLElement) => root.querySelectorAll('.note-block .cm-editor').length;
const shownLines = (root: HTMLElement) =>
  [...root.querySelectorAll('[data-block-id]')].map((block) => block.textContent?.trim());

beforeEach(() => vi.stubGlobal('IntersectionObserver', FakeObserver));
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  FakeObserver.made = [];
});

describe('a long page in the block editor', () => {
  it('draws a short page whole', () => {
    const { blocks } = documentFromMarkdown(lines(WHOLE_PAGE_BLOCKS));
    const view = render(<BlockEditor blocks={blocks} onChange={() => {}} />);
    expect(editorsOf(view.container)).toBe(WHOLE_PAGE_BLOCKS);
    expect(view.container.querySelector('[data-run]')).toBeNull();
  });

  it('gives editors to the runs near the screen only, and keeps the height of a run it lets go', () => {
    const { blocks } = documentFromMarkdown(lines(66_676));
    const view = render(<BlockEditor blocks={blocks} onChange={() => {}} />);
    const runs = () => [...view.container.querySelectorAll<HTMLElement>('[data-run]')];
    expect(runs()).toHaveLength(Math.ceil(66_676 / RUN_BLOCKS));
    expect(editorsOf(view.container)).toBe(2 * RUN_BLOCKS);
    // A run never drawn stands as a box of its estimated height: one line each.
    expect(runs()[500].style.height).toBe(`${RUN_BLOCKS * 26}px`);
    expect(runs()[666].style.height).toBe(`${76 * 26}px`);

    FakeObserver.runs.report({ 0: false, 1: false, 500: true });
    expect(editorsOf(view.container)).toBe(RUN_BLOCKS);
    expect(shownLines(view.container)[0]).toBe('line 50000');
    expect(runs()[0].style.height).toBe('1234px');
  });

  it('moves the caret into a run that has no editors yet, and keeps the run with the caret', () => {
    const text = lines(60_000).replace('\nline 50000\n', '\n\n');
    let current: NoteBlock[] = documentFromMarkdown(text).blocks;
    const view = render(<BlockEditor blocks={current} onChange={(next) => (current = next)} />);
    FakeObserver.runs.report({ 0: false, 1: false, 500: true });
    const empty = current[50_000];
    expect(empty.text).toBe('');
    // Backspace in the empty first block of run 500: the caret goes to the end of the block before, in run 499.
    fireEvent.keyDown(view.container.querySelector(`[data-block-id="${empty.id}"] .cm-content`)!, { key: 'Backspace' });
    view.rerender(<BlockEditor blocks={current} onChange={(next) => (current = next)} />);
    expect(current).toHaveLength(59_999);
    const before = view.container.querySelector(`[data-block-id="${current[49_999].id}"]`);
    expect(before?.textContent).toBe('line 49999');
    expect(before!.contains(document.activeElement)).toBe(true);
    // Scrolled away, the run that holds the caret keeps its editors; the others go.
    FakeObserver.runs.report({ 499: false, 500: false });
    expect(shownLines(view.container)).toEqual(current.slice(49_900, 50_000).map((block) => block.text));
  });
});
