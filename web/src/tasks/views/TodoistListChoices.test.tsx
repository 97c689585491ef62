import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import { createWorkspace, type Workspace } from '../../workspace/workspace';
import { patchTaskSync, taskSyncOf } from '../sync/settings';
import { TodoistExportChoice, TodoistListChoices } from './TodoistListChoices';

function Choices({ workspace }: { workspace: Workspace }) {
  const taskSync = useStoreValue(workspace, (state) => state.taskSync);
  const settings = taskSyncOf({ taskSync }, 'todoist');
  return (
    <>
      <TodoistListChoices store={workspace.store} settings={settings} />
      <TodoistExportChoice store={workspace.store} settings={settings} />
    </>
  );
}

function setUp() {
  const workspace = createWorkspace();
  patchTaskSync(workspace.store, 'todoist', {
    account: 'me',
    connected: true,
    lists: [
      { id: 'inbox', title: 'Inbox', writable: true, isInbox: true },
      { id: 'work', title: 'Work', writable: true, isInbox: false },
      { id: 'team', title: 'Team', writable: false, isInbox: false },
    ],
    sections: [
      { id: 's1', listId: 'inbox', title: 'Errands' },
      { id: 's2', listId: 'inbox', title: 'Reading' },
      { id: 's3', listId: 'inbox', title: 'Gone', deleted: true },
    ],
  });
  render(<Choices workspace={workspace} />);
  return () => taskSyncOf(workspace.store.getState(), 'todoist');
}

describe('Todoist list choices', () => {
  afterEach(cleanup);

  it('shows each inbox with its live sections and unsectioned tasks, partly chosen when some are', () => {
    const settings = setUp();
    expect(screen.queryByTestId('accounts-section-s3')).toBeNull();
    fireEvent.click(screen.getByTestId('accounts-section-s1'));
    expect(settings()).toMatchObject({
      selectedIds: ['inbox'],
      selectedSectionIds: ['s1'],
      syncInboxUnsectioned: false,
    });
    const inbox = screen.getByTestId<HTMLInputElement>('accounts-list-inbox');
    expect(inbox.dataset.state).toBe('some');
    expect(inbox.indeterminate).toBe(true);

    fireEvent.click(screen.getByTestId('accounts-section-s1'));
    expect(settings().selectedIds).toEqual([]);

    fireEvent.click(inbox);
    expect(settings()).toMatchObject({ selectedIds: ['inbox'], syncInboxUnsectioned: true });
    expect(settings().selectedSectionIds).toEqual(['s1', 's2']);
    expect(screen.getByTestId<HTMLInputElement>('accounts-unsectioned-inbox').checked).toBe(true);
  });

  it('chooses the other writable lists together and keeps the default list only while chosen', () => {
    const settings = setUp();
    fireEvent.click(screen.getByTestId('accounts-other-lists'));
    expect(settings().selectedIds).toEqual(['work']);
    expect(screen.getByTestId<HTMLInputElement>('accounts-list-team').disabled).toBe(true);
    fireEvent.change(screen.getByTestId('accounts-export'), { target: { value: 'work' } });
    expect(settings().defaultListId).toBe('work');
    fireEvent.click(screen.getByTestId('accounts-list-work'));
    expect(settings()).toMatchObject({ selectedIds: [], defaultListId: '' });
  });

  it('exports to an inbox with its unsectioned tasks, or as a new project for each project', () => {
    const settings = setUp();
    fireEvent.change(screen.getByTestId('accounts-export'), { target: { value: 'inbox' } });
    expect(settings()).toMatchObject({
      selectedIds: ['inbox'],
      syncInboxUnsectioned: true,
      defaultListId: 'inbox',
      exportProjects: false,
    });
    fireEvent.change(screen.getByTestId('accounts-export'), { target: { value: '__projects__' } });
    expect(settings()).toMatchObject({ exportProjects: true, defaultListId: '' });
    expect(screen.getByTestId<HTMLSelectElement>('accounts-export').value).toBe('__projects__');
  });
});
