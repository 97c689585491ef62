import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { defaultWorkspaceState } from '../workspace/state';
import { createWorkspaceStore } from '../workspace/store';
import { createWorkspace } from '../workspace/workspace';
import type { ChatAgentService, ChatStartRequest } from './agentService';
import { setChatAgentService } from './agentService';
import { createApprovalStore } from './approvals';
import { ChatPanel } from './ChatPanel';
import { ImageRefused, MAX_CHAT_IMAGE_BYTES, imageOwner, previewSize, readChatImage } from './images';
import { addThread, messagesOf, newThread } from './threads';
import { sendTurn } from './turn';

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3];
const JPEG = [0xff, 0xd8, 0xff, 0xe0, 9];
const file = (bytes: number[] | Uint8Array, name: string, type: string) =>
  new File([bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes)], name, { type });

afterEach(() => {
  cleanup();
  setChatAgentService(undefined);
});

describe('attaching an image', () => {
  const big = new Uint8Array(MAX_CHAT_IMAGE_BYTES + 1);
  big.set(PNG);
  const exact = new Uint8Array(MAX_CHAT_IMAGE_BYTES);
  exact.set(PNG);

  it.each([
    ['a text file', file([1, 2], 'a.txt', 'text/plain'), '只支持 PNG、JPEG、WebP 或 GIF 图片'],
    ['an SVG', file([60, 115], 'a.svg', 'image/svg+xml'), '只支持 PNG、JPEG、WebP 或 GIF 图片'],
    ['an empty PNG', file([], 'a.png', 'image/png'), '图片数据无效，请移除后重新添加。'],
    ['one byte over 5 MB', file(big, 'a.png', 'image/png'), '单张图片不能超过 5 MB'],
    ['JPEG bytes called PNG', file(JPEG, 'a.png', 'image/png'), '图片数据无效，请移除后重新添加。'],
  ])('refuses %s', async (_name, f, text) => {
    await expect(readChatImage(f, 'o', 'zh', async () => '')).rejects.toThrow(new ImageRefused(text));
  });

  it('reads an image of exactly 5 MB, and a JPEG known by its name alone', async () => {
    const png = await readChatImage(file(exact, 'a.png', 'image/png'), 'o', 'en', async () => 'data:image/jpeg;x');
    expect([png.mimeType, png.data.length, png.preview, png.owner]).toEqual([
      'image/png',
      Math.ceil(MAX_CHAT_IMAGE_BYTES / 3) * 4,
      'data:image/jpeg;x',
      'o',
    ]);
    const jpeg = await readChatImage(file(JPEG, 'photo.JPG', ''), 'o', 'en', async () => '');
    expect([jpeg.mimeType, jpeg.data]).toEqual(['image/jpeg', btoa(String.fromCharCode(...JPEG))]);
    // jsdom reads the 5 MB in script: seconds on a loaded machine.
  }, 30_000);

  it.each([
    [1024, 512, 256, 128],
    [300, 3000, 26, 256],
    [100, 50, 100, 50],
  ])('previews %ix%i at %ix%i', (w, h, pw, ph) => {
    expect(previewSize(w, h)).toEqual({ width: pw, height: ph });
  });
});

function recordingService() {
  const started: ChatStartRequest[] = [];
  const service: ChatAgentService = {
    start: async (request) => {
      started.push(request);
      return { runId: 'r1' };
    },
    wait: async () => ({ kind: 'done', message: '', reply: '看到了' }),
    stop: async () => {},
    subscribe: () => () => {},
    respond: async () => {},
  };
  return { service, started };
}

describe('images with a turn', () => {
  it('sends the images in the run form, keeps only previews on the message, and refuses another owner', async () => {
    const store = createWorkspaceStore({ ...defaultWorkspaceState(), agent: { kind: 'cli', id: 'claude' } });
    const thread = addThread(store, newThread('chat'));
    const other = addThread(store, newThread('other'));
    const image = await readChatImage(
      file(PNG, 'a.png', 'image/png'),
      imageOwner(store.getState(), thread.id),
      'zh',
      async () => 'data:image/jpeg;p',
    );
    const { service, started } = recordingService();
    const deps = {
      store,
      service,
      approvals: createApprovalStore(async () => {}),
      locale: 'zh' as const,
      invoke: async () => {
        throw new Error('no command');
      },
    };
    await sendTurn(deps, thread.id, '这张图里的日程', {}, undefined, [image]);
    expect(started[0].images).toEqual([{ mimeType: 'image/png', data: btoa(String.fromCharCode(...PNG)) }]);
    expect(messagesOf(store.getState().threads[thread.id])[0].images).toEqual([
      { mimeType: 'image/png', preview: 'data:image/jpeg;p' },
    ]);

    const refused = '图片所属的账号、聊天或助手已变化，请重新添加图片。';
    await expect(sendTurn(deps, other.id, '换了对话', {}, undefined, [image])).rejects.toThrow(refused);
    store.setState({ agent: { kind: 'cli', id: 'codex' } });
    await expect(sendTurn(deps, thread.id, '换了助手', {}, undefined, [image])).rejects.toThrow(refused);
    store.setState({ agent: { kind: 'cli', id: 'claude' }, owner: 'someone-else' });
    await expect(sendTurn(deps, thread.id, '换了账号', {}, undefined, [image])).rejects.toThrow(refused);
    expect(messagesOf(store.getState().threads[other.id])).toEqual([]);
    expect(started).toHaveLength(1);
  });

  it('attaches from the composer and sends with the next message', async () => {
    const { service, started } = recordingService();
    setChatAgentService(service);
    const workspace = createWorkspace();
    workspace.store.setState({ agent: { kind: 'cli', id: 'claude' } });
    render(<ChatPanel workspace={workspace} locale="en" onClose={() => {}} openSettings={() => {}} />);
    const input = await screen.findByTestId('chat-attach');
    fireEvent.change(input, { target: { files: [file([1], 'notes.txt', 'text/plain')] } });
    await screen.findByText('Only PNG, JPEG, WebP, or GIF images are supported');
    fireEvent.change(input, { target: { files: [file(PNG, 'shot.png', 'image/png')] } });
    await screen.findByTestId('chat-images');
    fireEvent.change(screen.getByTestId('chat-input'), { target: { value: 'What is on this screenshot?' } });
    fireEvent.click(screen.getByTestId('chat-send'));
    await waitFor(() => expect(started).toHaveLength(1));
    expect(started[0].images).toEqual([{ mimeType: 'image/png', data: btoa(String.fromCharCode(...PNG)) }]);
    expect(screen.queryByTestId('chat-images')).toBeNull();
  });
});
