import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createWorkspace } from './workspace';
import { WorkspaceProvider } from './WorkspaceProvider';

afterEach(cleanup);

describe('save prompts and notices', () => {
  it('shows a conflict prompt, keeps it away once dismissed, reloads on request, and shows other failures', () => {
    const workspace = createWorkspace();
    const refresh = vi.spyOn(workspace.persistence, 'refreshExternal').mockResolvedValue();
    render(<WorkspaceProvider workspace={workspace}>{null}</WorkspaceProvider>);

    act(() => workspace.status.report('CLOUD_LOCAL_CONFLICT: remote edits'));
    expect(screen.getByRole('alertdialog').textContent).toContain('Workspace changed elsewhere');
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    act(() => workspace.status.report('CLOUD_LOCAL_CONFLICT'));
    expect(screen.queryByRole('alertdialog')).toBeNull();

    act(() => workspace.status.report('CLOUD_STALE_ACCOUNT'));
    fireEvent.click(screen.getByRole('button', { name: 'Reload' }));
    expect(refresh).toHaveBeenCalledWith(true);
    expect(screen.queryByRole('alertdialog')).toBeNull();

    act(() => workspace.status.report('本地数据库正忙'));
    expect(screen.getByRole('alert').textContent).toContain('本地数据库正忙');
  });
});
