// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { windowService } from '../shell/windowService';
import { workspaceWork } from '../shell/workspaceWork';
import { addBlock } from './blocks';
import { createWorkspace, startWorkspace } from './workspace';

let stop: (() => void) | undefined;
let stopExit: (() => void) | undefined;
let shell: FakeShell | undefined;

afterEach(() => {
  stop?.();
  stopExit?.();
  stopExit = undefined;
  shell?.uninstall();
  stop = undefined;
  shell = undefined;
});

/** The real desktop repository over the fake shell, with the local workspace active. */
async function startedOnFakeShell(refuseWrites: boolean) {
  shell = installFakeShell();
  const stored = { blocks: [], view: 'week' };
  shell.handle('cloud_snapshot', () => ({
    resolve: { owner: 'local', generation: '0', state: null, document: stored, error: null },
  }));
  const write = () =>
    refuseWrites
      ? { reject: '本地数据库正忙' }
      : { resolve: { owner: 'local', previous: '0', generation: '1', rows: [] } };
  shell.handle('document_save', write);
  shell.handle('document_patch', write);
  shell.handle('app_exit_ready', () => ({ resolve: null }));
  const workspace = createWorkspace({ saveDelay: 60_000 });
  stop = startWorkspace(workspace);
  // What the main window's layout does with the exit request.
  stopExit = await windowService().onExitRequested(() => workspaceWork().flush());
  await vi.waitFor(() => expect(workspace.store.getState().ready).toBe(true));
  return workspace;
}

const commands = () => shell!.calls.map((c) => c.cmd).filter((cmd) => !cmd.startsWith('plugin:event'));

describe('leaving the workspace', () => {
  it('loads through cloud_snapshot and saves the local workspace without a projection', async () => {
    await startedOnFakeShell(false);
    // The start-up save goes first: no base yet, so a full save.
    expect(commands()).toEqual(['cloud_snapshot', 'document_save']);
    expect(shell!.calls[shell!.calls.length - 1].args).toEqual(
      expect.objectContaining({
        expectedOwner: 'local',
        cloudError: 'Cloud projection not needed for the local workspace',
      }),
    );
  });

  it('saves the pending edit when the program asks to quit, then answers app_exit_ready', async () => {
    const { store } = await startedOnFakeShell(false);
    const added = addBlock(store, { title: 'Write report', date: '2026-12-16', startMin: 600 });
    shell!.emit('app-exit-requested', null);

    await vi.waitFor(() => expect(commands()).toContain('app_exit_ready'));
    const afterLoad = commands().slice(2);
    expect(afterLoad).toEqual(['document_patch', 'app_exit_ready']);
    const patch = shell!.calls.find((c) => c.cmd === 'document_patch')!.args.patch as { blocks: { upsert: unknown[] } };
    expect(patch.blocks.upsert).toEqual([added]);
  });

  it('saves when the window is hidden', async () => {
    const { store } = await startedOnFakeShell(false);
    addBlock(store, { title: 'Hidden', date: '2026-12-16', startMin: 600 });
    window.dispatchEvent(new Event('pagehide'));
    await vi.waitFor(() => expect(commands()).toContain('document_patch'));
  });
});
