// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IpcProtocolError, isUnsupportedCapability, UnsupportedCapabilityError } from './errors';
import { isDesktopShell } from './internals';
import { invoke } from './invoke';
import { installFakeShell, type FakeShell } from './testing/fakeShell';

describe('invoke inside the desktop shell', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell({ invokeKey: 'k3y/Z85:chars+[]{}.-' });
  });
  afterEach(() => shell.uninstall());

  it.each([
    ['plugin:app|version', 'ipc://localhost/plugin%3Aapp%7Cversion'],
    ['calendar_list', 'ipc://localhost/calendar_list'],
    ['plugin:event|emit_to', 'ipc://localhost/plugin%3Aevent%7Cemit_to'],
    ['odd name/with space', 'ipc://localhost/odd%20name%2Fwith%20space'],
  ])('posts %s to %s with the invoke key and a JSON body', async (cmd, url) => {
    shell.handle(cmd, () => ({ resolve: null }));
    await invoke(cmd, { a: 1, nested: { b: [true, null] } });

    expect(shell.calls).toHaveLength(1);
    const [call] = shell.calls;
    expect(call.url).toBe(url);
    expect(call.method).toBe('POST');
    expect(call.headers['zarp-invoke-key']).toBe('k3y/Z85:chars+[]{}.-');
    expect(call.headers['content-type']).toBe('application/json');
    expect(call.args).toEqual({ a: 1, nested: { b: [true, null] } });
  });

  it('sends bytes as a raw body with the extra headers, and takes raw bytes back', async () => {
    shell.handle('note_video_save', (_args, raw) => ({ resolve: raw ? Array.from(raw) : 'no bytes' }));
    const bytes = new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 0, 255]);
    const saved = await invoke('note_video_save', bytes, {
      headers: { 'x-video-id': 'id-1', 'x-video-mime': 'video/webm', 'Zarp-Invoke-Key': 'forged' },
    });
    expect(saved).toEqual([0x1a, 0x45, 0xdf, 0xa3, 0, 255]);
    const [call] = shell.calls;
    expect(call.headers['content-type']).toBe('application/octet-stream');
    expect(call.headers['x-video-id']).toBe('id-1');
    expect(call.headers['x-video-mime']).toBe('video/webm');
    // The extra headers never replace the invoke key.
    expect(call.headers['zarp-invoke-key']).toBe('k3y/Z85:chars+[]{}.-');

    shell.handle('obsidian_vault_read_image', () => ({ resolveBytes: new Uint8Array([137, 80, 78, 71]) }));
    const image = await invoke<ArrayBuffer>('obsidian_vault_read_image', { root: '/v', path: 'a.png' });
    expect(image).toBeInstanceOf(ArrayBuffer);
    expect(Array.from(new Uint8Array(image))).toEqual([137, 80, 78, 71]);
  });

  it('sends an empty object when the command takes no arguments', async () => {
    shell.handle('plugin:app|version', () => ({ resolve: '1.4.2' }));
    await invoke('plugin:app|version');
    const init = shell.fetch.mock.calls[0][1] as RequestInit;
    expect(init.body).toBe('{}');
  });

  it.each([
    ['a text', '1.4.2'],
    ['an object', { id: 'e1', tags: ['x'] }],
    ['null', null],
    ['zero', 0],
  ])('resolves with the answer when it is %s', async (_, value) => {
    shell.handle('cmd', () => ({ resolve: value }));
    await expect(invoke('cmd')).resolves.toEqual(value);
  });

  it('rejects with the JSON value of a refusal, not an Error', async () => {
    shell.handle('plugin:updater|check', () => ({
      reject: 'Command plugin:updater|check not allowed by ACL',
    }));
    await expect(invoke('plugin:updater|check')).rejects.toBe('Command plugin:updater|check not allowed by ACL');

    shell.handle('structured', () => ({ reject: { code: 'X', message: 'no' } }));
    await expect(invoke('structured')).rejects.toEqual({ code: 'X', message: 'no' });
  });

  it('reports answers that break the wire contract as protocol errors', async () => {
    shell.fetch.mockResolvedValueOnce(new Response('"x"', { status: 500 }));
    await expect(invoke('no_header')).rejects.toBeInstanceOf(IpcProtocolError);

    shell.fetch.mockResolvedValueOnce(new Response('not json', { headers: { 'Zarp-Ipc-Result': 'resolve' } }));
    await expect(invoke('bad_body')).rejects.toBeInstanceOf(IpcProtocolError);
  });

  it('reads the invoke key at call time', async () => {
    expect(isDesktopShell()).toBe(true);
    shell.uninstall();
    const second = installFakeShell({ invokeKey: 'second-key' });
    await invoke('anything').catch(() => undefined);
    expect(second.calls[0].headers['zarp-invoke-key']).toBe('second-key');
    second.uninstall();
  });
});

describe('invoke as a plain web page', () => {
  it('rejects without calling fetch, with the unsupported-capability error', async () => {
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);
    expect(isDesktopShell()).toBe(false);

    const failure = await invoke('plugin:updater|check', {}, { capability: 'updates' }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(UnsupportedCapabilityError);
    expect(isUnsupportedCapability(failure)).toBe(true);
    expect(failure).toMatchObject({
      code: 'SYSTEM_CAPABILITY_UNSUPPORTED',
      message: 'Unsupported system capability: updates',
      capability: 'updates',
    });
    expect(fetchSpy).not.toHaveBeenCalled();
  });

  it('names "commands" when the caller names no capability', async () => {
    await expect(invoke('calendar_list')).rejects.toThrow('Unsupported system capability: commands');
  });
});
