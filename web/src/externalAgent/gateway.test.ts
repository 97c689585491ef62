// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '../ipc/testing/fakeShell';
import { createWorkspace } from '../workspace/workspace';
import { requestDeps, startExternalAgentGateway, startGatewayWhenReady } from './gateway';
import { GATEWAY_EVENT } from './requests';

afterEach(() => {
  delete window.__ZARP_INTERNALS__;
});

const listeners = (shell: ReturnType<typeof installFakeShell>) =>
  [...shell.registrations.values()].filter((r) => r.event === GATEWAY_EVENT).length;

describe('starting the gateway', () => {
  it('starts once when the workspace becomes ready while another listener changes the store', async () => {
    const shell = installFakeShell();
    let starts = 0;
    shell.handle('external_mcp_start', () => {
      starts += 1;
      return { resolve: null };
    });
    const workspace = createWorkspace();
    const { store } = workspace;
    // A listener before the gateway's that answers the load with a change of its own.
    store.subscribe((state) => {
      if (state.ready && !state.aiOpen) store.setState({ aiOpen: true });
    });
    const stop = startGatewayWhenReady(workspace);
    store.setState({ ready: true });
    await vi.waitFor(() => expect(starts).toBe(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(starts).toBe(1);
    expect(listeners(shell)).toBe(1);
    stop();
    expect(listeners(shell)).toBe(0);
  });

  it('subscribes before the core starts it, and unsubscribes when the start fails', async () => {
    const shell = installFakeShell();
    const seen: number[] = [];
    shell.handle('external_mcp_start', () => {
      seen.push(listeners(shell));
      return { reject: 'MCP gateway already running' };
    });
    await expect(startExternalAgentGateway(requestDeps(createWorkspace()))).rejects.toBe('MCP gateway already running');
    expect(seen).toEqual([1]);
    expect(listeners(shell)).toBe(0);
  });

  it('answers with the -32000 error when the workspace cannot take the request', async () => {
    const shell = installFakeShell();
    const answers: unknown[] = [];
    shell.handle('external_mcp_start', () => ({ resolve: null }));
    shell.handle('external_mcp_respond', (args) => {
      answers.push(args);
      return { resolve: null };
    });
    // Not loaded: the owner is unknown and the transaction refuses.
    const stop = await startExternalAgentGateway(requestDeps(createWorkspace()));
    shell.emit(GATEWAY_EVENT, {
      requestId: 'r1',
      connectionId: 'c',
      deviceId: 'd',
      credentialHash: 'h',
      legacy: true,
      rpc: { jsonrpc: '2.0', id: 'x', method: 'ping' },
    });
    await expect
      .poll(() => answers)
      .toEqual([
        {
          requestId: 'r1',
          response: {
            jsonrpc: '2.0',
            id: 'x',
            error: { code: -32000, message: 'Workspace busy or connection unavailable' },
          },
        },
      ]);
    stop();
    expect(listeners(shell)).toBe(0);
  });
});
