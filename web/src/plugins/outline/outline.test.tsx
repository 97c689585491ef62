import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { createWorkspace } from '../../workspace/workspace';
import { installPlugin, uninstallPlugin } from '../host';
import { OutlinePanel } from './OutlinePanel';
import { OUTLINE_KEY, activeHeading, headingsOf } from './outlineModel';

beforeEach(() => localStorage.clear());
afterEach(cleanup);

const blocks = [
  { id: 'a', type: 'h1', text: '**Plan**   for [[Monday]]' },
  { id: 'p', type: 'p', text: 'body' },
  { id: 'b', type: 'h2', text: 'See [the doc](https://example.com)' },
  { id: 'c', type: 'h4', text: 'too deep' },
  { id: 'd', type: 'h3', text: '`code` step' },
];

describe('the outline', () => {
  it('lists headings of levels 1 to 3 as plain text and marks the last one above the top plus 24 px', () => {
    expect(headingsOf(blocks)).toEqual([
      { id: 'a', level: 1, text: 'Plan for Monday' },
      { id: 'b', level: 2, text: 'See the doc' },
      { id: 'd', level: 3, text: 'code step' },
    ]);
    const tops = [
      { id: 'a', top: -300 },
      { id: 'b', top: 120 },
      { id: 'd', top: 124 },
    ];
    expect(activeHeading(tops, 100)).toBe('d');
    expect(activeHeading(tops, 99)).toBe('b');
    expect(activeHeading(tops, -400)).toBeNull();
  });

  it('is offered while the plugin is active, hidden until shown, and the choice is kept for other views', () => {
    const workspace = createWorkspace();
    const { store } = workspace;
    const { rerender } = render(<OutlinePanel workspace={workspace} blocks={blocks} locale="en" />);
    expect(screen.queryByText('Show Outline')).toBeNull();
    act(() => store.setState({ plugins: installPlugin(store.getState().plugins, 'zarp.outline', [], 'web', 0) }));
    fireEvent.click(screen.getByText('Show Outline'));
    expect(localStorage.getItem(OUTLINE_KEY)).toBe('shown');
    expect(screen.getByText('Plan for Monday')).toBeTruthy();
    // A second view hears of the choice.
    rerender(
      <>
        <OutlinePanel workspace={workspace} blocks={blocks} locale="en" />
        <OutlinePanel workspace={workspace} blocks={blocks.slice(2)} locale="en" />
      </>,
    );
    fireEvent.click(screen.getAllByText('Hide Outline')[0]);
    expect(screen.getAllByText('Show Outline')).toHaveLength(2);
    act(() => store.setState({ plugins: uninstallPlugin(store.getState().plugins, 'zarp.outline', false, 1) }));
    expect(screen.queryByText('Show Outline')).toBeNull();
  });
});
