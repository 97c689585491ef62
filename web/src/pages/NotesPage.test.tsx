import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';
import { afterEach, describe, expect, it } from 'vitest';
import { addNote } from '../notes/noteActions';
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
});
