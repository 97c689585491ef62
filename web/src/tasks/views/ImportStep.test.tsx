import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { createWorkspace } from '../../workspace/workspace';
import { patchTaskSync } from '../sync/settings';
import { createFakeReminders } from '../sync/testing/fakeReminders';
import { createFakeTaskService } from '../sync/testing/fakeTaskService';
import { updateTask } from '../../workspace/tasks';
import { ImportStep } from './ImportStep';
import { ImportUndoNotice } from './ImportUndoNotice';

const LISTS = [{ id: 'work', title: 'Work', writable: true }];

describe('the one-time import step', () => {
  it('imports the chosen list, reports it, and undoes it keeping the task edited since', async () => {
    const workspace = createWorkspace();
    const { store } = workspace;
    const service = createFakeTaskService(LISTS);
    service.add({ id: 'i1', listId: 'work', title: 'One' });
    service.add({ id: 'i2', listId: 'work', title: 'Two' });
    patchTaskSync(store, 'dida', { account: 'me', connected: true, lists: LISTS });
    const deps = { store, client: service, reminders: createFakeReminders([]), persist: () => Promise.resolve() };
    render(
      <>
        <ImportStep workspace={workspace} source="dida" lists={LISTS} deps={deps} />
        <ImportUndoNotice workspace={workspace} />
      </>,
    );

    fireEvent.click(screen.getByTestId('import-list-work'));
    fireEvent.click(screen.getByTestId('import-start'));
    await waitFor(() => expect(screen.getByTestId('import-result').textContent).toContain('Imported 2 tasks.'));
    expect(screen.getByTestId('import-undo-notice').textContent).toContain('Imported 2 tasks.');

    const one = store.getState().tasks.find((task) => task.title === 'One')!;
    updateTask(store, one.id, { title: 'One, renamed' });
    fireEvent.click(screen.getByTestId('import-result').querySelector('button')!);
    await waitFor(() =>
      expect(screen.getByTestId('import-result').textContent!.trim()).toBe(
        'Import undone; 1 tasks removed. 1 tasks edited after the import were kept.',
      ),
    );
    expect(store.getState().tasks.map((task) => task.title)).toEqual(['One, renamed']);
    expect(screen.queryByTestId('import-undo-notice')).toBeNull();
  });
});
