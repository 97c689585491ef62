import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { DayBlocks } from './DayBlocks';
import { createWorkspace } from './workspace';
import { WorkspaceProvider } from './WorkspaceProvider';

afterEach(cleanup);

describe('the day blocks list', () => {
  it('adds a block after the last one of the day and renames it, through the store', () => {
    const workspace = createWorkspace();
    workspace.store.setState({
      blocks: [
        {
          id: 'other-day',
          title: 'Elsewhere',
          date: '2026-12-15',
          startMin: 0,
          endMin: 30,
          category: 'focus',
          status: 'confirmed',
        },
        {
          id: 'b1',
          title: 'Standup',
          date: '2026-12-16',
          startMin: 540,
          endMin: 570,
          category: 'focus',
          status: 'confirmed',
        },
      ],
    });
    render(
      <WorkspaceProvider workspace={workspace}>
        <DayBlocks date="2026-12-16" />
      </WorkspaceProvider>,
    );
    expect(screen.getAllByTestId('day-block-title').map((e) => e.textContent)).toEqual(['Standup']);

    fireEvent.change(screen.getByTestId('block-title-input'), { target: { value: '  Deep work ' } });
    fireEvent.click(screen.getByTestId('block-add'));
    const added = workspace.store.getState().blocks[2];
    expect(added).toEqual(
      expect.objectContaining({ title: 'Deep work', date: '2026-12-16', startMin: 570, endMin: 585 }),
    );
    expect(screen.getAllByTestId('day-block-title').map((e) => e.textContent)).toEqual(['Standup', 'Deep work']);

    const standup = workspace.store.getState().blocks[1];
    fireEvent.click(screen.getAllByRole('button', { name: 'Rename' })[1]);
    fireEvent.change(screen.getByTestId('block-rename-input'), { target: { value: 'Focus time' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(workspace.store.getState().blocks[2].title).toBe('Focus time');
    // Only the renamed record is new: the engine's patch names just that one.
    expect(workspace.store.getState().blocks[1]).toBe(standup);
    expect(screen.getAllByTestId('day-block-title').map((e) => e.textContent)).toEqual(['Standup', 'Focus time']);
  });

  it('renders nothing outside the app workspace', () => {
    const { container } = render(<DayBlocks date="2026-12-16" />);
    expect(container.innerHTML).toBe('');
  });
});
