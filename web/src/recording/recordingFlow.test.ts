// The work recording flow over a scripted recording client and notes: the
// run from start to transcript and clean-up, and the failure table of the
// transcription (polling retries, rate limits, releases, sign-in).
import { describe, expect, it, vi } from 'vitest';

import { CloudHttpError } from '../cloud/engine';
import { type PendingRecording, type RecordingClient, releaseConfirmed } from './recordingClient';
import { type Notice, type TaskNotes, clampOffset, createRecordingFlow } from './recordingFlow';
import { clockText } from './transcript';

type Poll = Record<string, unknown> | Error;

function setup(options: { owner?: string; polls?: Poll[]; release?: boolean; pending?: PendingRecording[] } = {}) {
  const calls: string[] = [];
  const polls = [...(options.polls ?? [])];
  const tasks = new Set(['t1']);
  const pages = new Map<string, unknown[]>([['task:t1', ['intro', '']]]);
  const client: RecordingClient = {
    available: async () => true,
    start: async (taskId, owner) => {
      calls.push(`start ${taskId} ${owner}`);
      return { id: 'r1', taskId, owner, startedAt: '2026-03-01T09:30:00.000Z', paused: false, systemAudio: true };
    },
    status: async () => null,
    setPaused: async (paused) => {
      calls.push(`pause ${paused}`);
    },
    stop: async () => {
      calls.push('stop');
      return { id: 'r1', durationMs: 20_000, systemAudio: true, incomplete: false };
    },
    cancel: async (id) => {
      calls.push(`cancel ${id}`);
    },
    pending: async () => options.pending ?? [],
    upload: async (owner, id) => {
      calls.push(`upload ${owner} ${id}`);
      return 'job-1';
    },
    poll: async () => {
      calls.push('poll');
      const next = polls.shift() ?? { status: 'processing' };
      if (next instanceof Error) throw next;
      return next;
    },
    release: async (_owner, job) => {
      calls.push(`release ${job}`);
      return options.release ?? true;
    },
    clearJob: async (id) => {
      calls.push(`clearJob ${id}`);
    },
    markTranscribed: async (id) => {
      calls.push(`mark ${id}`);
    },
    discard: async (id) => {
      calls.push(`discard ${id}`);
    },
  };
  const notes: TaskNotes = {
    composing: () => false,
    flush: () => undefined,
    readBlocks: (key) => pages.get(key),
    markdownBlocks: (markdown) => markdown.split('\n'),
    isEmptyParagraph: (block) => block === '',
    storeBlocks: (key, blocks) => pages.set(key, blocks),
    recordUndo: () => calls.push('undo step'),
  };
  const notices: Notice[] = [];
  let clock = Date.parse('2026-03-01T09:30:00.000Z');
  const guides: string[] = [];
  const flow = createRecordingFlow({
    client,
    owner: () => options.owner ?? 'user-1',
    taskExists: (id) => tasks.has(id),
    notify: (notice) => notices.push(notice),
    openGuide: (kind) => guides.push(kind),
    notes,
    locale: () => 'en',
    now: () => clock,
    sleep: async (ms) => {
      clock += ms;
    },
  });
  return { flow, calls, notices, pages, tasks, guides, client };
}

const network = () => new Error('CLOUD_NETWORK_ERROR');
const completed = {
  status: 'completed',
  segments: [
    { text: 'Hello\n  there', speaker: 'a', startMs: 0 },
    { text: 'Hi', speaker: 'b', startMs: 5_000 },
    { text: '  ', speaker: 'c', startMs: 6_000 },
    { text: 'Bye', speaker: 'a', startMs: 65_000 },
  ],
};

async function recordAndStop(s: ReturnType<typeof setup>) {
  expect(await s.flow.start('t1')).toBe('started');
  await s.flow.stop();
}

describe('work recording flow', () => {
  it('writes the transcript with numbered speakers into the task and cleans up', async () => {
    const s = setup({ polls: [{ status: 'processing' }, completed] });
    await recordAndStop(s);
    const page = s.pages.get('task:t1') as string[];
    expect(page[0]).toBe('intro');
    expect(page[1]).toMatch(/^### Recording 2026-03-0\d \d\d:\d\d · 1 min$/);
    expect(page.slice(2)).toEqual([
      '**Speaker 1** (0:00): Hello there',
      '**Speaker 2** (0:05): Hi',
      '**Speaker 1** (1:05): Bye',
    ]);
    expect(s.calls).toEqual([
      'start t1 user-1',
      'stop',
      'upload user-1 r1',
      'poll',
      'poll',
      'undo step',
      'mark r1',
      'release job-1',
      'discard r1',
    ]);
    expect(s.flow.getState()).toBeNull();
  });

  it.each([
    ['five network failures keep waiting', [network(), network(), network(), network(), network(), completed], null],
    [
      'the sixth in a row fails with the network message',
      [network(), network(), network(), network(), network(), network()],
      'Network connection failed; check your connection and retry',
    ],
    // A 429 is retried five times like a network failure; the sixth decides.
    [
      'a 429 of 7,200 s gives the daily limit in 2 h',
      Array<Poll>(6).fill(new CloudHttpError('CLOUD_HTTP_429', 429, 7200)),
      'The daily transcription limit is reached; try again in about 2 h',
    ],
    [
      'a 429 of 600 s is only too many requests',
      Array<Poll>(6).fill(new CloudHttpError('CLOUD_HTTP_429', 429, 600)),
      'Too many requests; try again shortly',
    ],
    ['a 401 asks for a sign-in', [new CloudHttpError('CLOUD_HTTP_401', 401)], 'Sign in to use recording transcription'],
    [
      'a 409 is other transcriptions',
      [new CloudHttpError('CLOUD_HTTP_409', 409)],
      'Other transcriptions are still processing; try again shortly',
    ],
  ])('polling: %s', async (_name, polls, failure) => {
    const s = setup({ polls });
    await recordAndStop(s);
    if (failure === null) {
      expect(s.flow.getState()).toBeNull();
      expect(s.calls.filter((c) => c === 'poll')).toHaveLength(6);
    } else {
      const state = s.flow.getState();
      expect(state?.phase).toBe('failed');
      expect(state?.error).toBe(failure);
      expect(state?.job).toBe('job-1');
      expect(state?.blocker).toBe(failure.startsWith('Sign in') ? 'login' : undefined);
      expect(s.calls).not.toContain('discard r1');
    }
  });

  it('a server failure releases and drops the job; Retry uploads again', async () => {
    const s = setup({ polls: [{ status: 'failed', message: 'bad audio' }, completed] });
    await recordAndStop(s);
    expect(s.flow.getState()).toMatchObject({
      phase: 'failed',
      error: 'Transcription failed; try again',
      job: undefined,
    });
    expect(s.calls.slice(-2)).toEqual(['release job-1', 'clearJob r1']);
    await s.flow.retry();
    expect(s.calls.filter((c) => c.startsWith('upload'))).toHaveLength(2);
    expect(s.flow.getState()).toBeNull();
  });

  it('a release answered 202 keeps the files for the next start', async () => {
    const s = setup({ polls: [completed], release: false });
    await recordAndStop(s);
    expect(s.calls.slice(-2)).toEqual(['mark r1', 'release job-1']);
    expect(s.calls).not.toContain('discard r1');
    expect(releaseConfirmed({ status: 202, body: null })).toBe(false);
    expect(releaseConfirmed({ status: 404, body: null })).toBe(true);
    expect(releaseConfirmed({ status: 204, body: null })).toBe(true);
    expect(() => releaseConfirmed({ status: 500, body: null })).toThrow(CloudHttpError);
  });

  it('without a signed-in account no command runs', async () => {
    const s = setup({ owner: 'local' });
    expect(await s.flow.start('t1')).toBe('sign-in');
    expect(s.calls).toEqual([]);
    expect(s.flow.getState()).toBeNull();
  });

  it('a refused microphone offers the guide', async () => {
    const s = setup();
    s.client.start = () => Promise.reject('microphone-denied');
    await s.flow.start('t1');
    expect(s.flow.getState()).toBeNull();
    expect(s.notices[0].title).toMatch(/^Microphone access is off/);
    s.notices[0].action?.run();
    expect(s.guides).toEqual(['microphone']);
  });

  it('pause keeps the elapsed time; a deleted task stops and keeps the audio', async () => {
    const s = setup();
    await s.flow.setEnabled(true);
    await s.flow.start('t1');
    await s.flow.setPaused(true);
    expect(s.flow.getState()).toMatchObject({ phase: 'paused', runningSince: null });
    s.tasks.delete('t1');
    s.flow.tasksChanged();
    await vi.waitFor(() => expect(s.flow.getState()?.phase).toBe('failed'));
    expect(s.flow.getState()).toMatchObject({
      file: { id: 'r1' },
      error: 'The task no longer exists, so the transcript was not saved',
    });
    expect(s.calls).not.toContain('upload user-1 r1');
    expect(s.flow.busyElsewhere('t2')).toBe(false);
  });

  it('an untranscribed record found at start is transcribed again', async () => {
    const record: PendingRecording = {
      id: 'r9',
      taskId: 't1',
      owner: 'user-1',
      startedAt: '2026-03-01T09:30:00.000Z',
      durationMs: 61_000,
      systemAudio: false,
      incomplete: false,
      job: 'job-9',
      transcribed: false,
    };
    const s = setup({ polls: [completed], pending: [{ ...record, id: 'r8', transcribed: true, job: null }, record] });
    await s.flow.setEnabled(true);
    expect(s.calls).toEqual(['mark r8', 'discard r8', 'poll', 'undo step', 'mark r9', 'release job-9', 'discard r9']);
  });
});

describe('recorder toolbar pieces', () => {
  it.each([
    [0, '0:00'],
    [20_000, '0:20'],
    [3_599_999, '59:59'],
    [3_600_000, '1:00:00'],
    [-5, '0:00'],
  ])('clock of %i ms is %s', (ms, text) => expect(clockText(ms)).toBe(text));

  it('keeps the toolbar inside its container', () => {
    expect(clampOffset({ x: 900, y: 50 }, { width: 800, height: 600 })).toEqual({ x: 340, y: 0 });
    expect(clampOffset({ x: -900, y: -900 }, { width: 800, height: 600 })).toEqual({ x: -340, y: -520 });
  });
});
