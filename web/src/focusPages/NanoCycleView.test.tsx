import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dailyLines } from '../workspace/dailyNotes';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import { NanocyclePanel } from './NanocyclePanel';

afterEach(cleanup);

const DAY = '2026-12-17';

function setup() {
  const workspace = createWorkspace();
  workspace.store.setState({
    dailyNotes: {
      [DAY]: [
        { id: 'intro', text: 'standup', indent: 0 },
        { id: 'root', text: 'Morning #nano-cycle', indent: 0 },
        { id: 'aside', text: 'call the bank', indent: 1 },
        { id: 'later', text: 'lunch', indent: 0 },
      ],
      '2026-12-16': [{ id: 'no', text: 'Evening #nano-cycles', indent: 0 }],
    },
  });
  const onFollow = vi.fn();
  render(
    <WorkspaceProvider workspace={workspace}>
      <NanocyclePanel onFollow={onFollow} locale="en" />
    </WorkspaceProvider>,
  );
  const lines = () => dailyLines(workspace.store.getState().dailyNotes, DAY).map((l) => [l.id, l.indent, l.text]);
  return { workspace, onFollow, lines };
}

describe('the nano-cycle page', () => {
  it('shows each tagged line of a day as an editable cycle, and no add button without the plugin', () => {
    setup();
    expect(screen.getAllByTestId('nano-cycle')).toHaveLength(1);
    expect(screen.getByRole('heading', { name: DAY })).toBeTruthy();
    expect(screen.queryByText('2026-12-16')).toBeNull();
    expect(screen.queryByText('＋ Nano cycle')).toBeNull();
    expect(screen.getByLabelText<HTMLInputElement>('Nano cycle').value).toBe('Morning');
    expect(screen.getByText('call the bank')).toBeTruthy();
  });

  it('writes edits into the day’s lines, a text field only once it is left', () => {
    const { lines } = setup();
    const title = screen.getByLabelText('Nano cycle');
    fireEvent.change(title, { target: { value: 'Morning essay' } });
    expect(lines()[1]).toEqual(['root', 0, 'Morning #nano-cycle']);
    fireEvent.keyDown(title, { key: 'Enter' });
    fireEvent.blur(title);
    expect(lines()[1]).toEqual(['root', 0, 'Morning essay #nano-cycle']);

    fireEvent.click(within(screen.getByRole('group', { name: 'Stage' })).getByText('Work'));
    fireEvent.change(screen.getByLabelText('First step'), { target: { value: 'open the draft' } });
    fireEvent.blur(screen.getByLabelText('First step'));
    const text = lines().map(([, indent, t]) => `${'  '.repeat(indent as number)}${t}`);
    expect(text).toEqual([
      'standup',
      'Morning essay #nano-cycle',
      '  09:00–09:30 · Work · Energy 2 · Elan 2 · Goal NA',
      '  call the bank',
      '  Plan',
      '    Unclear:',
      '    Goal:',
      '    Done when:',
      '    First step: open the draft',
      '    Distractions:',
      '  Work',
      '  Review',
      'lunch',
    ]);
    expect(screen.getByTestId('nano-cycle').dataset.stage).toBe('work');
  });

  it('shows a change made in the daily note and follows the cycle to it', () => {
    const { workspace, onFollow } = setup();
    act(() =>
      workspace.store.setState({
        dailyNotes: { [DAY]: [{ id: 'root', text: 'Evening #nano-cycle', indent: 0 }] },
      }),
    );
    expect(screen.getByLabelText<HTMLInputElement>('Nano cycle').value).toBe('Evening');
    fireEvent.click(screen.getByText('Open in Daily Note'));
    expect(onFollow).toHaveBeenCalledWith(DAY, 'root');
  });
});
