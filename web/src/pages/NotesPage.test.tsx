import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell } from '../ipc/testing/fakeShell';
import { addNote } from '../notes/noteActions';
import { LOCAL_OWNER } from '../workspace/repository';
import { SEARCH_INDEX_PROGRESS_EVENT } from '../workspace/searchIndex';
import { createWorkspace } from '../workspace/workspace';
import { WorkspaceProvider } from '../workspace/WorkspaceProvider';
import { NotesPage } from './NotesPage';

afterEach(cleanup);

function mount(path: string) {
  const workspace = createWorkspace();
  workspace.store.setState({ ready: true });
  const view = render(
    <WorkspaceProvider workspace={workspace}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path="/notes" element={<NotesPage />} />
        </Routes>
      </MemoryRouter>
    </WorkspaceProvider>,
  );
  return { workspace, view };
}

describe('the notes page', () => {
  it('shows the stream focused on the asked day and opens the connections dialog', () => {
    mount('/notes?day=2026-01-05');
    expect(screen.getByTestId('stream-day-2026-01-05').getAttribute('data-focused')).toBe('true');
    fireEvent.click(screen.getByTestId('notes-connections-open'));
    expect(screen.getByTestId('vault-page')).toBeTruthy();
    fireEvent.click(screen.getByTestId('tab-apple'));
    expect(screen.getByTestId('apple-page').textContent).toContain('Apple');
  });

  it('lists pages with their backlinks and opens a note with its references', () => {
    const { workspace } = mount('/notes?view=pages');
    act(() => {
      addNote(workspace.store, { title: 'Target', body: 'hello' });
      addNote(workspace.store, { title: 'Source', body: 'see [[Target]]' });
    });
    const rows = screen.getAllByTestId('page-row').map((row) => row.textContent);
    expect(rows.some((text) => text?.startsWith('Target01'))).toBe(true);
    fireEvent.click(screen.getByText('Target'));
    expect(screen.getByTestId('references').textContent).toContain('1 References');
  });

  it('shows how far the first index of a large owner has got, for the open owner only', async () => {
    const shell = installFakeShell();
    try {
      mount('/notes');
      // The page's listener is in place once the shell knows it.
      await act(async () => {
        await new Promise((resolve) => setTimeout(resolve, 0));
      });
      const shown = () => screen.queryByTestId('notes-search-progress')?.textContent ?? null;
      expect(shown()).toBeNull();
      act(() => shell.emit(SEARCH_INDEX_PROGRESS_EVENT, { owner: 'someone-else', indexed: 500, total: 9000 }));
      expect(shown()).toBeNull();
      act(() => shell.emit(SEARCH_INDEX_PROGRESS_EVENT, { owner: LOCAL_OWNER, indexed: 1500, total: 20000 }));
      expect(shown()).toBe('Indexing for search… 1,500 of 20,000');
      act(() => shell.emit(SEARCH_INDEX_PROGRESS_EVENT, { owner: LOCAL_OWNER, indexed: 'x', total: 20000 }));
      expect(shown()).toBe('Indexing for search… 1,500 of 20,000');
      act(() => shell.emit(SEARCH_INDEX_PROGRESS_EVENT, { owner: LOCAL_OWNER, indexed: 20000, total: 20000 }));
      expect(shown()).toBeNull();
    } finally {
      cleanup();
      shell.uninstall();
    }
  });
});
