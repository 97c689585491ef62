import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router-dom';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { CloudReply, CloudRequest } from '../../cloud/requestCloud';
import { McpPage } from '../../pages/McpPage';
import { WorkspaceProvider } from '../../workspace/WorkspaceProvider';
import type { ChangeSet, ExternalAgentGrant } from '../records';
import { codeOf, dataOf, startHarness, type Harness } from '../testing/harness';

let h: Harness | undefined;
afterEach(() => {
  cleanup();
  h?.stop();
  h?.shell.uninstall();
  h = undefined;
});

async function renderPage(path: string, cloud?: CloudRequest) {
  // A window other than `main`: the provider leaves the harness's storage alone.
  h ??= await startHarness({}, { label: 'settings' });
  const router = createMemoryRouter([{ path: '/mcp', element: <McpPage cloud={cloud} /> }], {
    initialEntries: [path],
  });
  render(
    <WorkspaceProvider workspace={h.workspace}>
      <RouterProvider router={router} />
    </WorkspaceProvider>,
  );
  return router;
}

const state = () =>
  h!.workspace.store.getState().externalAgent as unknown as {
    grants: ExternalAgentGrant[];
    ledger: { changeSets: ChangeSet[] };
  };

describe('the /mcp page', () => {
  it('creates a connection, shows its snippet, installs it and checks it', async () => {
    await renderPage('/mcp');
    h!.shell.handle('external_mcp_install', (args) => ({
      resolve: {
        path: `/home/u/.claude.json (${String(args.client)})`,
        backup: '/home/u/.claude.json.bak',
        changed: true,
      },
    }));
    h!.shell.handle('external_mcp_check', () => ({ resolve: { ok: true, tools: 20 } }));

    const form = screen.getByTestId('mcp-new-connection');
    const create = within(form).getByRole('button');
    expect(within(form).getByLabelText<HTMLInputElement>('tasks.read').checked).toBe(true);
    fireEvent.click(within(form).getByLabelText('calendar.read'));
    fireEvent.change(form.querySelector('input[name="resource-calendar"]')!, { target: { value: 'local' } });
    fireEvent.click(create);

    const snippet = await screen.findByTestId('mcp-snippet');
    expect(JSON.parse(snippet.querySelector('pre')!.textContent!)).toEqual({
      mcpServers: {
        'zarp-calendar': {
          command: '/home/u/.local/share/zarp/external-mcp/zarp-calendar-mcp',
          args: ['--connection', expect.stringMatching(/\.json$/u)],
        },
      },
    });
    const [grant] = state().grants;
    expect(grant).toMatchObject({
      name: 'Agent',
      scopes: ['tasks.read', 'projects.read', 'operations.read', 'calendar.read'],
      resources: { calendar: ['local'], tasks: '*', projects: '*' },
      sources: ['device'],
      deviceId: 'device-1',
      revision: 1,
    });

    fireEvent.change(within(snippet).getByRole('combobox'), { target: { value: 'claude-code' } });
    fireEvent.click(within(snippet).getByText('Install'));
    expect((await screen.findByTestId('mcp-installed')).textContent).toContain('(claude-code)');
    expect(screen.getByTestId('mcp-installed').textContent).toContain('.bak');
    fireEvent.click(within(snippet).getByText('Check'));
    expect((await screen.findByTestId('mcp-check')).textContent).toContain('20');

    fireEvent.click(within(screen.getByTestId('mcp-connection')).getByText('Revoke'));
    await waitFor(() => expect(state().grants[0]).toMatchObject({ revoked: true, revision: 2 }));
    fireEvent.click(within(snippet).getByText('Check'));
    expect((await screen.findByTestId('mcp-alert')).textContent).toBe(
      'Connection unavailable in the current workspace',
    );
  });

  it('shows a pending change set, selected by the approval link, and approves it', async () => {
    h = await startHarness({}, { label: 'settings' });
    h.clock.now = Date.now(); // the page's ticker runs on the real clock
    const c = await h.connect({ scopes: ['tasks.read', 'tasks.propose', 'tasks.apply'], resources: { tasks: '*' } });
    const created = dataOf(
      await c.call('zarp_create_change_set', {
        summary: 'Add a task',
        idempotencyKey: 'k',
        actions: [{ type: 'task.create', fields: { title: 'From the agent' } }],
      }),
    );
    const asked = dataOf(await c.call('zarp_request_approval', { changeSetId: created.id }));
    await renderPage(asked.approvalUrl as string);

    const approval = await screen.findByTestId('mcp-approval');
    expect(approval.dataset.selected).toBe('true');
    expect(approval.textContent).toContain('Add a task');
    expect(approval.textContent).toContain('From the agent');
    fireEvent.click(within(approval).getByText('Approve'));
    await waitFor(() => expect(state().ledger.changeSets[0].status).toBe('approved'));
    expect(screen.queryByTestId('mcp-approval')).toBeNull();
    const applied = await c.call('zarp_apply_change_set', { changeSetId: created.id, idempotencyKey: 'a' });
    expect(codeOf(applied)).toBe('OK');
    expect(h.workspace.store.getState().tasks.map((t) => t.title)).toContain('From the agent');
  });

  it('lists cloud connections and decides their approvals through the cloud API', async () => {
    const calls: [string, string, unknown][] = [];
    let approvals = [
      { id: 'a1', digest: 'd1', summary: 'Cloud change', source: 'synced', expiresAt: Date.now() + 60_000 },
    ];
    const cloud: CloudRequest = async (owner, method, path, body): Promise<CloudReply> => {
      calls.push([method, path, body]);
      expect(owner).toBe('acct-1');
      if (method === 'GET')
        return {
          status: 200,
          body: { connections: [{ id: 'cc1', name: 'Cloud agent', scopes: ['tasks.read'], approvals }] },
        };
      if (method === 'POST') {
        approvals = [];
        return { status: 200, body: { status: 'approved' } };
      }
      return { status: 500, body: '' };
    };
    h = await startHarness({}, { label: 'settings' });
    h.workspace.store.setState({ owner: 'acct-1' });
    await renderPage('/mcp', cloud);
    const approval = await screen.findByTestId('mcp-approval');
    expect(approval.textContent).toContain('Cloud change');
    fireEvent.click(within(approval).getByText('Approve'));
    await waitFor(() => expect(screen.queryByTestId('mcp-approval')).toBeNull());
    expect(calls).toContainEqual([
      'POST',
      '/api/v1/mcp/connections/cc1/approval',
      { id: 'a1', digest: 'd1', approve: true },
    ]);
    fireEvent.click(within(screen.getByTestId('mcp-cloud-connection')).getByText('Revoke'));
    expect((await screen.findByTestId('mcp-alert')).textContent).toBe('MCP_REQUEST_FAILED');
    expect(calls).toContainEqual(['DELETE', '/api/v1/mcp/connections/cc1', undefined]);
  });

  it('asks consent for a cloud client with only the scopes it asked for', async () => {
    const posted: unknown[] = [];
    const cloud: CloudRequest = async (_owner, _method, path, body) => {
      if (path === '/api/v1/mcp/clients')
        return { status: 200, body: { clients: [{ client_id: 'cli', name: 'Claude web' }] } };
      posted.push(body);
      return { status: 200, body: { redirectUrl: 'https://client.example/cb?code=1' } };
    };
    const assign = vi.fn();
    vi.stubGlobal('location', { ...window.location, assign });
    const authorization = { client_id: 'cli', scope: 'tasks.read tasks.propose', state: 's' };
    await renderPage(`/mcp?authorize=${encodeURIComponent(JSON.stringify(authorization))}`, cloud);
    const form = await screen.findByTestId('mcp-consent');
    await screen.findByText('Claude web');
    expect(
      within(form)
        .getAllByRole('checkbox')
        .map((box) => [box.parentElement!.textContent, (box as HTMLInputElement).checked]),
    ).toEqual([
      ['tasks.read', true],
      ['tasks.propose', false],
    ]);
    await act(async () => fireEvent.click(within(form).getByText('Allow')));
    await waitFor(() => expect(assign).toHaveBeenCalledWith('https://client.example/cb?code=1'));
    expect(posted).toEqual([{ authorization, scopes: ['tasks.read'], resources: { tasks: '*', projects: '*' } }]);
  });

  it.each([
    ['not json', 'INVALID_AUTHORIZATION'],
    [JSON.stringify({ client_id: 7 }), 'INVALID_AUTHORIZATION'],
    [JSON.stringify({ client_id: 'ghost', scope: 'tasks.read' }), 'UNKNOWN_CLIENT'],
  ])('refuses the authorization %s with %s', async (authorize, code) => {
    const cloud: CloudRequest = async () => ({ status: 200, body: [{ client_id: 'cli' }] });
    await renderPage(`/mcp?authorize=${encodeURIComponent(authorize)}`, cloud);
    expect((await screen.findByTestId('mcp-alert')).textContent).toBe(code);
  });
});
