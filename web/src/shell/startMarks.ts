// Named moments of a window's start, as performance marks: the start-up
// benchmark (bench/startup.mjs) reads them beside the navigation and paint
// timing to tell where the time before the first frame goes. A mark costs a
// few microseconds; each is set once per page.

export const START_MARKS = {
  /** The front end's chunk starts evaluating (its first module runs). */
  bundle: 'bundle-start',
  /** Every module of the front end's chunk has run; React is asked to render. */
  render: 'render-start',
  /** React has committed the first view to the document. */
  commit: 'first-commit',
  /** The first view's effects have run. */
  effects: 'first-effects',
  /** The first animation frame after the commit: WebKit is about to draw it. */
  frame: 'first-frame',
} as const;

type MarkingWindow = Pick<Window, 'performance' | 'requestAnimationFrame'>;

export function markStart(name: string, win: Partial<MarkingWindow> = window): void {
  if (win.performance?.getEntriesByName?.(name, 'mark').length) return;
  win.performance?.mark?.(name);
}
