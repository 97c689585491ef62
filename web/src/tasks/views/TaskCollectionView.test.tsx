import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { createWorkspace } from '../../workspace/workspace';
import { TaskCollectionView } from './TaskCollectionView';

function setUp(collection: 'inbox' | 'tasks', mode: 'list' | 'kanban') {
  const workspace = createWorkspace();
  workspace.store.setState({ ready: true });
  render(<TaskCollectionView workspace={workspace} collection={collection} mode={mode} />);
  return workspace;
}

describe('task collection view', () => {
  it('captures an idea in the empty inbox by typing, with its tags and duration read from the title', () => {
    const { store } = setUp('inbox', 'list');
    fireEvent.click(screen.getByTestId('inbox-add'));
    const title = screen.getByTestId('task-editor-title');
    fireEvent.change(title, { target: { value: '写周报 #工作 1h30' } });
    fireEvent.keyDown(title, { key: 'Escape' });
    const [task] = store.getState().tasks;
    expect(task).toMatchObject({
      title: '写周报 #工作',
      hours: 1.5,
      inboxStage: '想法',
      origin: 'idea',
      status: 'unscheduled',
    });
    expect(store.getState().inlineTaskId).toBe('');
    expect(screen.getByTestId('task-title').textContent).toBe('写周报');
  });

  it('an idea closed with an empty title is removed', () => {
    const { store } = setUp('inbox', 'list');
    fireEvent.click(screen.getByTestId('inbox-add'));
    fireEvent.keyDown(screen.getByTestId('task-editor-title'), { key: 'Escape' });
    expect(store.getState().tasks).toEqual([]);
  });

  it('moves a kanban card to the next stage and says when an idea became a task', () => {
    const workspace = setUp('tasks', 'kanban');
    act(() => {
      workspace.store.setState({
        tasks: [
          {
            id: 'i',
            title: 'Idea one',
            hours: 1,
            projectId: '',
            status: 'unscheduled',
            inboxStage: '想法',
            origin: 'idea',
          },
        ],
      });
    });
    const ideas = screen.getByRole('region', { name: /想法|Idea/ });
    fireEvent.click(within(ideas).getByRole('button', { name: /→/ }));
    expect(workspace.store.getState().tasks[0]).toMatchObject({ inboxStage: '待办', status: 'unscheduled' });
    expect(screen.getByRole('status').textContent).toMatch(/Idea one/);
    const todo = screen.getByRole('region', { name: /待办|To do/ });
    expect(within(todo).getByText('Idea one')).toBeTruthy();
  });
});
