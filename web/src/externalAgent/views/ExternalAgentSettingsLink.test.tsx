import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { SettingsDialog } from '../../settings/SettingsDialog';

afterEach(cleanup);

describe('the settings entry of external agents', () => {
  it('closes the settings and opens "/mcp"', () => {
    const onClose = vi.fn();
    const router = createMemoryRouter(
      [
        { path: '/', element: <SettingsDialog locale="en" onClose={onClose} initialSection="external-agents" /> },
        { path: '/mcp', element: <p>mcp page</p> },
      ],
      { initialEntries: ['/'] },
    );
    render(<RouterProvider router={router} />);
    fireEvent.click(screen.getByText('Open external agents'));
    expect(onClose).toHaveBeenCalledOnce();
    expect(router.state.location.pathname).toBe('/mcp');
  });
});
