import { render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { markStart, START_MARKS } from './startMarks';
import { useStartMarks } from './useStartMarks';

const marked = (name: string) => performance.getEntriesByName(name, 'mark');

afterEach(() => performance.clearMarks());

describe('start marks', () => {
  it('sets each mark once: a later render does not move it', () => {
    markStart('start-test');
    const first = marked('start-test')[0].startTime;
    markStart('start-test');
    expect(marked('start-test').map((m) => m.startTime)).toEqual([first]);
  });

  it('marks the first commit, its effects and the next animation frame, in that order', () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => frames.push(callback));
    const seen: string[] = [];
    function Root() {
      useStartMarks();
      seen.push(marked(START_MARKS.commit).length ? 'committed' : 'rendering');
      return null;
    }
    const { rerender } = render(<Root />);
    expect(seen).toEqual(['rendering']);
    expect(marked(START_MARKS.commit)).toHaveLength(1);
    expect(marked(START_MARKS.effects)).toHaveLength(1);
    expect(marked(START_MARKS.effects)[0].startTime).toBeGreaterThanOrEqual(marked(START_MARKS.commit)[0].startTime);
    expect(marked(START_MARKS.frame)).toHaveLength(0);
    frames.forEach((frame) => frame(performance.now()));
    expect(marked(START_MARKS.frame)).toHaveLength(1);

    rerender(<Root />);
    expect(frames).toHaveLength(1);
  });
});
