// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { UNSUPPORTED_CAPABILITY_CODE } from '../ipc';
import { installFakeShell, type FakeShell } from '../ipc/testing/fakeShell';
import { chooseUpdateService, type DownloadEvent } from './service';

let shell: FakeShell | undefined;
afterEach(() => shell?.uninstall());

describe('update service', () => {
  it('checks with the time-out and no-cache header, then downloads, installs and releases by handle', async () => {
    shell = installFakeShell();
    shell.handle('plugin:updater|check', () => ({
      resolve: { rid: 7, currentVersion: '0.1.0-beta.2', version: '0.2.0', date: null, body: 'Notes' },
    }));
    shell.handle('plugin:updater|download', (args) => {
      const id = Number(String(args.onEvent).replace('__CHANNEL__:', ''));
      // Out of order on purpose: the channel puts them back in order.
      shell!.sendToChannel(id, 1, { event: 'Progress', data: { chunkLength: 10 } });
      shell!.sendToChannel(id, 0, { event: 'Started', data: { contentLength: 10 } });
      shell!.sendToChannel(id, 2, { event: 'Finished' });
      return { resolve: null };
    });
    shell.handle('plugin:updater|install', () => ({ resolve: null }));
    shell.handle('plugin:resources|close', () => ({ resolve: null }));
    shell.handle('plugin:process|restart', () => ({ resolve: null }));

    const service = chooseUpdateService(true, false);
    expect(service.available).toBe(true);
    const handle = await service.check();
    expect(handle).toMatchObject({ version: '0.2.0', body: 'Notes' });
    const events: DownloadEvent[] = [];
    await handle!.download((e) => events.push(e));
    await handle!.install();
    await handle!.close();
    await service.restart();

    expect(events.map((e) => e.event)).toEqual(['Started', 'Progress', 'Finished']);
    expect(shell.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['plugin:updater|check', { timeout: 15000, headers: { 'Cache-Control': 'no-cache' } }],
      ['plugin:updater|download', { rid: 7, onEvent: expect.stringMatching(/^__CHANNEL__:\d+$/), timeout: 600000 }],
      ['plugin:updater|install', { rid: 7 }],
      ['plugin:resources|close', { rid: 7 }],
      ['plugin:process|restart', {}],
    ]);
  });

  it('answers no update as null and passes refusals on', async () => {
    shell = installFakeShell();
    shell.handle('plugin:updater|check', () => ({ resolve: null }));
    const service = chooseUpdateService(true, false);
    expect(await service.check()).toBeNull();
    shell.handle('plugin:updater|check', () => ({ reject: 'updates are not configured in this build' }));
    await expect(service.check()).rejects.toBe('updates are not configured in this build');
  });

  it.each([
    ['outside the desktop shell', false, false],
    ['in the app-store distribution', true, true],
  ])('is unavailable %s and calls nothing', async (_name, desktop, appStore) => {
    shell = installFakeShell();
    const service = chooseUpdateService(desktop, appStore);
    expect(service.available).toBe(false);
    for (const call of [service.check(), service.restart()]) {
      await expect(call).rejects.toMatchObject({
        code: UNSUPPORTED_CAPABILITY_CODE,
        message: 'Unsupported system capability: updates',
      });
    }
    expect(shell.calls).toEqual([]);
  });
});
