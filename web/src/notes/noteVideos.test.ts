// @vitest-environment jsdom
import { describe, expect, test } from 'vitest';
import {
  createNoteVideos,
  gatherSchemeMedia,
  isVaultVideoTarget,
  MAX_VIDEO_FILE_BYTES,
  NOTE_VIDEO_INVALID,
  NOTE_VIDEO_TOO_LARGE,
  videoLineSource,
} from './noteVideos';
import { blobBytes } from './noteImages';

const ID = '7c9e6679-7425-40de-944b-e07fc1f90ae7';

/** A scheme as the core answers it: ranges capped at `cap` bytes, 416 past the end, the whole file without Range. */
function schemeFetch(bytes: Uint8Array, cap: number, asked: string[] = []): typeof fetch {
  return (async (_url: string, init?: RequestInit) => {
    const range = (init?.headers as Record<string, string> | undefined)?.Range;
    asked.push(range ?? '');
    if (!range) return new Response(bytes, { status: 200, headers: { 'Content-Type': 'video/webm' } });
    const first = Number(/^bytes=(\d+)-$/.exec(range)![1]);
    if (first >= bytes.length) return new Response(null, { status: 416 });
    const last = Math.min(bytes.length - 1, first + cap - 1);
    return new Response(bytes.slice(first, last + 1), {
      status: 206,
      headers: { 'Content-Type': 'video/webm', 'Content-Range': `bytes ${first}-${last}/${bytes.length}` },
    });
  }) as typeof fetch;
}

describe('gathering a scheme video into a Blob', () => {
  const video = Uint8Array.from({ length: 10_000 }, (_, i) => (i * 7) % 251);

  test.each([
    ['several capped ranges', 4096, ['bytes=0-', 'bytes=4096-', 'bytes=8192-']],
    ['one range holding all', 1 << 20, ['bytes=0-']],
  ])('%s: every byte in order, progress to the end', async (_name, cap, ranges) => {
    const asked: string[] = [];
    const progress: number[] = [];
    const blob = await gatherSchemeMedia('note-video://localhost/x', {
      fetch: schemeFetch(video, cap, asked),
      onProgress: (loaded, total) => progress.push(loaded / total),
    });
    expect(await blobBytes(blob)).toEqual(video);
    expect(blob.type).toBe('video/webm');
    expect(asked).toEqual(ranges);
    expect(progress.at(-1)).toBe(1);
  });

  test('a whole answer (200) is taken as it is', async () => {
    const whole = (async () => new Response(video, { status: 200 })) as unknown as typeof fetch;
    const blob = await gatherSchemeMedia('u', { fetch: whole });
    expect(blob.size).toBe(video.length);
  });

  test.each([
    ['a refusal', () => new Response(null, { status: 404 })],
    [
      'a range that skips bytes',
      () => new Response(new Uint8Array(4), { status: 206, headers: { 'Content-Range': 'bytes 4-7/10' } }),
    ],
    [
      'a body shorter than its range',
      () => new Response(new Uint8Array(2), { status: 206, headers: { 'Content-Range': 'bytes 0-3/10' } }),
    ],
    ['a range without Content-Range', () => new Response(new Uint8Array(4), { status: 206 })],
  ])('%s fails instead of playing a broken file', async (_name, answer) => {
    const get = (async () => answer()) as unknown as typeof fetch;
    await expect(gatherSchemeMedia('u', { fetch: get })).rejects.toThrow();
  });
});

describe('storing videos from a page', () => {
  const webm = (name: string, type = 'video/webm', size = 16) =>
    new File([new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, ...new Array<number>(size - 4).fill(0)])], name, { type });

  test('one line per file, in order, the bytes and type handed to the store', async () => {
    const saved: Array<[string, string, number]> = [];
    const ids = ['11111111-1111-4111-8111-111111111111', '22222222-2222-4222-8222-222222222222'];
    const videos = createNoteVideos({
      save: async (id, mime, bytes) => void saved.push([id, mime, bytes.length]),
      newId: () => ids.shift()!,
    });
    const lines = await videos.insertNoteVideos([webm('clip [1].webm'), webm('phone.MOV', '')]);
    expect(lines).toEqual([
      '![clip  1 .webm](zarp-video:11111111-1111-4111-8111-111111111111)',
      '![phone.MOV](zarp-video:22222222-2222-4222-8222-222222222222)',
    ]);
    expect(saved).toEqual([
      ['11111111-1111-4111-8111-111111111111', 'video/webm', 16],
      ['22222222-2222-4222-8222-222222222222', 'video/quicktime', 16],
    ]);
  });

  test.each([
    ['an unlisted type', webm('a.avi', 'video/x-msvideo'), NOTE_VIDEO_INVALID],
    ['an empty file', new File([], 'a.webm', { type: 'video/webm' }), NOTE_VIDEO_INVALID],
    [
      'a file over 200 MiB',
      Object.defineProperty(webm('big.mp4', 'video/mp4'), 'size', { value: MAX_VIDEO_FILE_BYTES + 1 }),
      NOTE_VIDEO_TOO_LARGE,
    ],
  ])('%s is refused before anything is stored', async (_name, file, text) => {
    let calls = 0;
    const videos = createNoteVideos({ save: async () => void (calls += 1) });
    await expect(videos.insertNoteVideos([file])).rejects.toThrow(text);
    expect(calls).toBe(0);
  });
});

test.each([
  [`![clip](zarp-video:${ID})`, `zarp-video:${ID}`],
  [`  ![](zarp-video:${ID})  `, `zarp-video:${ID}`],
  [`![clip](zarp-video:${ID.toUpperCase()})`, undefined],
  [`![clip](zarp-image:${ID})`, undefined],
  [`text ![clip](zarp-video:${ID})`, undefined],
])('video line %j', (line, source) => {
  expect(videoLineSource(line)).toBe(source);
});

test.each([
  ['clip.webm', true],
  ['Movies/Trip.MP4|400', true],
  ['talk.ogv#t=10', true],
  ['photo.png', false],
  ['notes', false],
])('vault embed %j is a video: %s', (target, video) => {
  expect(isVaultVideoTarget(target)).toBe(video);
});
