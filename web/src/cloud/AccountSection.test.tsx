import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { createWorkspace } from '../workspace/workspace';
import { fakeRepository } from '../workspace/testing/fakeRepository';
import type { CloudWorkspaceState } from '../workspace/repository';
import { AccountPanel, AccountSection } from './AccountSection';
import { ACTIVE_ACCOUNT_LOGOUT, createAccountService } from './accountService';
import type { CloudAccount } from './backend';
import { cloudProjector } from './projection';
import { ACCOUNT } from './testing/memoryCloud';

const CONFIG = ACCOUNT.config;

async function loadedWorkspace() {
  const workspace = createWorkspace({ saveDelay: 1_000_000 });
  const repository = fakeRepository({ snapshot: { document: {} } });
  workspace.persistence.configure({ repository });
  await workspace.persistence.adopt();
  return workspace;
}

function backendFor(accounts: CloudAccount[]) {
  const reply = (owner: string): CloudWorkspaceState => ({
    owner,
    generation: '1',
    state: null,
    document: {},
    error: null,
  });
  return {
    accounts: vi.fn(async () => accounts),
    signIn: vi.fn(async () => ACCOUNT),
    signInWeb: vi.fn(async () => ACCOUNT),
    activate: vi.fn(async (request: { owner: string; importLocal: boolean; projection?: unknown }) =>
      reply(request.owner),
    ),
    switchAccount: vi.fn(async (request: { owner: string }) => reply(request.owner)),
    logout: vi.fn(async () => null),
  };
}

describe('account section', () => {
  it('in a build without a cloud service says so and offers no sign-in', () => {
    render(<AccountSection locale="zh" configured={false} />);
    expect(screen.getByTestId('account-unconfigured').textContent).toContain('未配置云服务');
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.queryByRole('textbox')).toBeNull();
  });

  it('switching goes through the workspace, so its owner changes and the epoch rises', async () => {
    const workspace = await loadedWorkspace();
    const backend = backendFor([ACCOUNT]);
    const service = createAccountService({
      backend,
      config: CONFIG,
      state: () => workspace.store.getState(),
      transition: (step) => workspace.persistence.transition(step),
      projector: cloudProjector,
    });
    expect(workspace.scope.epoch()).toBe(0);
    await service.switchTo(ACCOUNT.owner);
    expect(backend.switchAccount).toHaveBeenCalledWith(
      expect.objectContaining({ expectedOwner: 'local', owner: ACCOUNT.owner }),
    );
    expect(workspace.store.getState().owner).toBe(ACCOUNT.owner);
    expect(workspace.scope.epoch()).toBe(1);
  });

  it('refuses to sign out of the active account and while another change runs', async () => {
    const workspace = await loadedWorkspace();
    workspace.store.setState({ owner: ACCOUNT.owner });
    const backend = backendFor([ACCOUNT]);
    let release: () => void = () => undefined;
    backend.switchAccount.mockImplementationOnce(
      () =>
        new Promise(
          (resolve) =>
            (release = () => resolve({ owner: 'local', generation: '2', state: null, document: {}, error: null })),
        ),
    );
    const service = createAccountService({
      backend,
      config: CONFIG,
      state: () => workspace.store.getState(),
      transition: (step) => workspace.persistence.transition(step),
      projector: cloudProjector,
    });
    await expect(service.logout(ACCOUNT.owner)).rejects.toThrow(ACTIVE_ACCOUNT_LOGOUT);
    expect(backend.logout).not.toHaveBeenCalled();
    const switching = service.switchTo('local');
    await expect(service.logout('account:other')).rejects.toThrow('CLOUD_WORKSPACE_BUSY');
    await vi.waitFor(() => expect(backend.switchAccount).toHaveBeenCalled());
    release();
    await switching;
    await service.logout(ACCOUNT.owner);
    expect(backend.logout).toHaveBeenCalledWith(ACCOUNT.owner);
  });

  it('after signing in to a new account offers to activate it, importing the local workspace', async () => {
    const workspace = await loadedWorkspace();
    workspace.store.setState({ tasks: [{ id: 't1', projectId: '', title: 'Mine', hours: 1, status: 'todo' }] });
    const backend = backendFor([]);
    const service = createAccountService({
      backend,
      config: CONFIG,
      state: () => workspace.store.getState(),
      transition: (step) => workspace.persistence.transition(step),
      projector: cloudProjector,
    });
    render(<AccountPanel locale="en" service={service} details={async () => []} />);
    fireEvent.change(screen.getByLabelText('E-mail'), { target: { value: 'me@example.test' } });
    fireEvent.change(screen.getByLabelText('Password'), { target: { value: 'secret' } });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sign in' })));
    expect(backend.signIn).toHaveBeenCalledWith(CONFIG, 'me@example.test', 'secret');
    await waitFor(() => screen.getByTestId('account-activate'));
    expect(screen.getByRole<HTMLInputElement>('checkbox').checked).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Activate' })));
    const request = backend.activate.mock.calls[0][0] as unknown as {
      importLocal: boolean;
      projection: { records: { entityId: string }[] };
    };
    expect(request).toMatchObject({ owner: ACCOUNT.owner, expectedOwner: 'local', importLocal: true });
    expect(request.projection.records.map((record) => record.entityId)).toContain('t1');
    expect(workspace.store.getState().owner).toBe(ACCOUNT.owner);
  });
});
