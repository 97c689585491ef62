import { act, cleanup, render, screen } from '@testing-library/react';
import { Suspense, useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import { lazyNamed } from './lazyNamed';

afterEach(cleanup);

// A module whose arrival the test decides, and a part in it that keeps state.
function deferredModule() {
  let arrive: () => void = () => undefined;
  let loads = 0;
  const module = {
    Counter({ label }: { label: string }) {
      const [count, setCount] = useState(0);
      return (
        <button type="button" data-testid="part" onClick={() => setCount(count + 1)}>
          {label} {count}
        </button>
      );
    },
  };
  const load = () => {
    loads += 1;
    return new Promise<typeof module>((resolve) => (arrive = () => resolve(module)));
  };
  return { load, arrive: () => arrive(), loads: () => loads };
}

const shown = (Part: ReturnType<typeof lazyNamed<{ Counter: (p: { label: string }) => JSX.Element }, 'Counter'>>) => (
  <div data-testid="frame">
    <Suspense fallback={<span data-testid="fallback" />}>
      <Part label="Count" />
    </Suspense>
  </div>
);

describe('a component in a chunk of its own', () => {
  it('shows the fallback until its module comes, then the component, inside the frame it was given', async () => {
    const chunk = deferredModule();
    const Part = lazyNamed(chunk.load, 'Counter');
    expect(chunk.loads()).toBe(0);
    render(shown(Part));
    expect(screen.getByTestId('frame').contains(screen.getByTestId('fallback'))).toBe(true);
    expect(screen.queryByTestId('part')).toBeNull();
    await act(async () => chunk.arrive());
    expect(screen.getByTestId('part').textContent).toBe('Count 0');
    expect(screen.queryByTestId('fallback')).toBeNull();
  });

  it('renders at once, without a frame of the fallback, once fetched ahead', async () => {
    const chunk = deferredModule();
    const Part = lazyNamed(chunk.load, 'Counter');
    const fetched = Part.fetch();
    chunk.arrive();
    await fetched;
    render(shown(Part));
    expect(screen.getByTestId('part').textContent).toBe('Count 0');
    expect(screen.queryByTestId('fallback')).toBeNull();
  });
});
