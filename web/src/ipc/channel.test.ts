// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Channel } from './channel';
import { invoke } from './invoke';
import { installFakeShell, type FakeShell } from './testing/fakeShell';

describe('Channel', () => {
  let shell: FakeShell;
  beforeEach(() => {
    shell = installFakeShell();
  });
  afterEach(() => shell.uninstall());

  it('serialises to "__CHANNEL__:<id>" with a distinct id per channel', () => {
    const a = new Channel();
    const b = new Channel();
    expect(JSON.parse(JSON.stringify({ onProgress: a }))).toEqual({
      onProgress: `__CHANNEL__:${a.id}`,
    });
    expect(String(b.toJSON())).toMatch(/^__CHANNEL__:\d+$/);
    expect(b.id).not.toBe(a.id);
  });

  it.each([
    ['in order', [0, 1, 2, 3]],
    ['last first', [3, 2, 1, 0]],
    ['interleaved', [1, 0, 3, 2]],
    ['gap filled late', [1, 2, 3, 0]],
  ])('delivers messages in index order when they arrive %s', (_, arrival) => {
    const received: string[] = [];
    const channel = new Channel<string>((m) => received.push(m));
    for (const index of arrival) shell.sendToChannel(channel.id, index, `m${index}`);
    expect(received).toEqual(['m0', 'm1', 'm2', 'm3']);
  });

  it('holds early messages until the missing one arrives and drops repeats', () => {
    const received: number[] = [];
    const channel = new Channel<number>((m) => received.push(m));

    shell.sendToChannel(channel.id, 1, 1);
    shell.sendToChannel(channel.id, 2, 2);
    expect(received).toEqual([]);

    shell.sendToChannel(channel.id, 0, 0);
    shell.sendToChannel(channel.id, 1, 99);
    shell.sendToChannel(channel.id, 0, 99);
    expect(received).toEqual([0, 1, 2]);
  });

  it('routes by channel id and stops after close', () => {
    const first = vi.fn();
    const second = vi.fn();
    const a = new Channel(first);
    const b = new Channel(second);

    shell.sendToChannel(b.id, 0, 'for b');
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith('for b');

    a.close();
    shell.sendToChannel(a.id, 0, 'late');
    expect(first).not.toHaveBeenCalled();
  });

  it('travels as a command argument and receives what the command body sends', async () => {
    shell.handle('search_stream', (args) => {
      const id = Number(String(args.onEvent).replace('__CHANNEL__:', ''));
      // The body answers, then its messages arrive out of order.
      queueMicrotask(() => {
        shell.sendToChannel(id, 1, { hits: 2 });
        shell.sendToChannel(id, 0, { hits: 1 });
      });
      return { resolve: 'started' };
    });
    const received: unknown[] = [];
    const channel = new Channel((m) => received.push(m));

    await expect(invoke('search_stream', { query: 'q', onEvent: channel })).resolves.toBe('started');
    expect(shell.calls[0].args).toEqual({ query: 'q', onEvent: `__CHANNEL__:${channel.id}` });
    await vi.waitFor(() => expect(received).toEqual([{ hits: 1 }, { hits: 2 }]));
  });
});
