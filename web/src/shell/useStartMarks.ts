import { useEffect, useLayoutEffect } from 'react';
import { markStart, START_MARKS } from './startMarks';

/** Marks the first commit, the effects after it and the next animation frame; for the page's root component. */
export function useStartMarks(): void {
  useLayoutEffect(() => {
    markStart(START_MARKS.commit);
    window.requestAnimationFrame?.(() => markStart(START_MARKS.frame));
  }, []);
  useEffect(() => markStart(START_MARKS.effects), []);
}
