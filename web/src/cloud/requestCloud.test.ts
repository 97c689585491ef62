// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { CLOUD_NOT_CONFIGURED, requestCloud } from './requestCloud';

let shell: FakeShell | undefined;
afterEach(() => {
  shell?.uninstall();
  shell = undefined;
});

describe('requestCloud', () => {
  it("in the desktop program asks the core's cloud_request and answers its reply", async () => {
    shell = installFakeShell();
    shell.handle('cloud_request', () => ({ resolve: { status: 200, body: { connections: [] } } }));
    const owner = `account:${'a'.repeat(64)}`;
    expect(await requestCloud(owner, 'GET', '/api/v1/mcp/connections')).toEqual({
      status: 200,
      body: { connections: [] },
    });
    expect(shell.calls.find((call) => call.cmd === 'cloud_request')?.args).toEqual({
      owner,
      method: 'GET',
      path: '/api/v1/mcp/connections',
    });
  });

  it('in a plain browser answers that the cloud is not set up', async () => {
    await expect(requestCloud('local', 'GET', '/api/v1/mcp/connections')).rejects.toMatchObject({
      code: CLOUD_NOT_CONFIGURED,
    });
  });
});
