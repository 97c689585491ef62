// Scrolling a list or board while a drag holds the pointer near its edges.

/** Pixels to scroll along one axis: `-step` near the start edge, `step` near the end edge, else 0. */
export function edgeStep(pointer: number, start: number, end: number, edge: number, step: number): number {
  if (pointer < start || pointer > end) return 0;
  if (pointer < start + edge) return -step;
  if (pointer > end - edge) return step;
  return 0;
}

/** Scrolls the element one frame's worth when the pointer is near its edges; true when it moved. */
export function scrollNearEdges(
  element: HTMLElement | null,
  x: number,
  y: number,
  vertical: { edge: number; step: number } | null,
  horizontal: { edge: number; step: number } | null,
): boolean {
  if (!element) return false;
  const box = element.getBoundingClientRect();
  const dy = vertical ? edgeStep(y, box.top, box.bottom, vertical.edge, vertical.step) : 0;
  const dx = horizontal ? edgeStep(x, box.left, box.right, horizontal.edge, horizontal.step) : 0;
  if (dx === 0 && dy === 0) return false;
  element.scrollTop += dy;
  element.scrollLeft += dx;
  return true;
}
