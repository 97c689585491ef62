// The work recording flow of a main window: one recording state held outside
// any component and observed by every toolbar, from the start through the
// upload and the polling to the transcript in the task's notes and the
// clean-up of its files. Every step checks after each wait that the state is
// still the one it set, and stops quietly when it is not.
import { type Locale } from '../shell/i18n';
import { type RecordingClient, type StoppedRecording } from './recordingClient';
import { recordingText, type RecordingTextKey } from './recordingTexts';
import { TranscriptionFailure, retryable, transcriptMarkdown, transcriptionFailure } from './transcript';

export type RecordingPhase = 'starting' | 'recording' | 'paused' | 'stopping' | 'transcribing' | 'failed';

export interface RecordingState {
  taskId: string;
  owner: string;
  phase: RecordingPhase;
  startedAt: string;
  elapsedMs: number;
  runningSince: number | null;
  systemAudio: boolean;
  file?: StoppedRecording;
  job?: string;
  error?: string;
  blocker?: 'login';
}

export interface Notice {
  title: string;
  type?: 'success' | 'error' | 'info';
  action?: { label: string; run: () => void };
}

/** The task notes document as the flow writes the transcript into it. */
export interface TaskNotes {
  composing(): boolean;
  flush(): Promise<void> | void;
  /** The page's blocks; undefined when the task does not exist. */
  readBlocks(key: string): unknown[] | undefined;
  markdownBlocks(markdown: string): unknown[];
  isEmptyParagraph(block: unknown): boolean;
  storeBlocks(key: string, blocks: unknown[]): void;
  recordUndo(key: string, before: unknown[], after: unknown[]): void;
}

export interface RecordingFlowDeps {
  client: RecordingClient;
  owner: () => string;
  taskExists: (taskId: string) => boolean;
  notify: (notice: Notice) => void;
  openGuide: (kind: 'microphone' | 'system-audio') => void;
  notes: TaskNotes;
  locale: () => Locale;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

export const POLL_INTERVAL_MS = 3000;
export const POLL_DEADLINE_MS = 5_400_000;
export const RETRYABLE_POLLS = 5;
const COMPOSING_CHECK_MS = 200;
const COMPOSING_LIMIT_MS = 60_000;

export function elapsedAt(state: RecordingState, at: number): number {
  return state.runningSince === null ? state.elapsedMs : state.elapsedMs + (at - state.runningSince);
}

export type StartOutcome = 'started' | 'sign-in' | 'ignored';

export function createRecordingFlow(deps: RecordingFlowDeps) {
  const now = deps.now ?? (() => Date.now());
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  let state: RecordingState | null = null;
  let enabled = false;
  let enabledOnce = false;
  const listeners = new Set<() => void>();

  const text = (key: RecordingTextKey, vars?: Record<string, string | number>) =>
    recordingText(key, deps.locale(), vars);
  const set = (next: RecordingState | null): RecordingState | null => {
    state = next;
    for (const listener of listeners) listener();
    return next;
  };
  const current = (mine: RecordingState | null) => mine !== null && state === mine;
  const error = (title: string, action?: Notice['action']) => deps.notify({ title, type: 'error', action });
  const message = (failure: unknown) =>
    typeof failure === 'string' ? failure : failure instanceof Error ? failure.message : String(failure);

  async function cleanUp(owner: string, file: StoppedRecording, job: string | undefined): Promise<void> {
    await deps.client.markTranscribed(file.id).catch(() => undefined);
    if (job) {
      const released = await deps.client.release(owner, job).catch(() => false);
      if (!released) return; // the service still holds its copy: keep ours for the next start
    }
    await deps.client.discard(file.id).catch(() => undefined);
  }

  async function writeTranscript(mine: RecordingState, markdown: string): Promise<boolean | null> {
    const started = now();
    while (deps.notes.composing() && now() - started < COMPOSING_LIMIT_MS) {
      await sleep(COMPOSING_CHECK_MS);
      if (!current(mine)) return null;
    }
    await deps.notes.flush();
    if (!current(mine)) return null;
    const key = `task:${mine.taskId}`;
    const before = deps.notes.readBlocks(key);
    if (!before) return false;
    const kept = [...before];
    while (kept.length > 0 && deps.notes.isEmptyParagraph(kept[kept.length - 1])) kept.pop();
    const after = [...kept, ...deps.notes.markdownBlocks(markdown)];
    deps.notes.storeBlocks(key, after);
    deps.notes.recordUndo(key, before, after);
    return true;
  }

  async function transcribe(from: RecordingState): Promise<void> {
    const file = from.file;
    if (!file) return;
    let mine = set({ ...from, phase: 'transcribing', error: undefined, blocker: undefined });
    let job = from.job;
    let uploading = false;
    try {
      if (!job) {
        uploading = true;
        job = await deps.client.upload(from.owner, file.id);
        uploading = false;
        if (!current(mine)) return;
        mine = set({ ...(mine as RecordingState), job });
      }
      const deadline = now() + POLL_DEADLINE_MS;
      let failures = 0;
      let body: Record<string, unknown>;
      for (;;) {
        try {
          body = await deps.client.poll(from.owner, job);
          failures = 0;
        } catch (failure) {
          if (!retryable(failure) || ++failures > RETRYABLE_POLLS) throw failure;
          body = { status: 'processing' };
        }
        if (!current(mine)) return;
        if (body.status === 'completed') break;
        if (body.status === 'failed')
          throw new TranscriptionFailure(typeof body.message === 'string' ? body.message : undefined);
        if (now() > deadline) throw new TranscriptionFailure();
        await sleep(POLL_INTERVAL_MS);
        if (!current(mine)) return;
      }
      const reported = typeof body.durationMs === 'number' && body.durationMs > 0 ? body.durationMs : 0;
      const markdown = transcriptMarkdown(body.segments, from.startedAt, reported || file.durationMs, deps.locale());
      if (markdown === null) {
        deps.notify({ title: text('noSpeech'), type: 'info' });
      } else {
        const written = await writeTranscript(mine as RecordingState, markdown);
        if (written === null) return;
        if (!written) {
          set({ ...(mine as RecordingState), phase: 'failed', error: text('taskGone') });
          return;
        }
      }
      if (current(mine)) set(null);
      await cleanUp(from.owner, file, job);
    } catch (failure) {
      if (!current(mine)) return;
      if (failure instanceof TranscriptionFailure && job)
        await deps.client.release(from.owner, job).catch(() => undefined);
      const outcome = transcriptionFailure(failure, uploading, deps.locale());
      if (outcome.dropJob) await deps.client.clearJob(file.id).catch(() => undefined);
      if (!current(mine)) return;
      set({
        ...(mine as RecordingState),
        phase: 'failed',
        error: outcome.message,
        blocker: outcome.blocker,
        job: outcome.dropJob ? undefined : job,
      });
    }
  }

  async function discardState(s: RecordingState): Promise<void> {
    set(null);
    if (s.file) await cleanUp(s.owner, s.file, s.job);
  }

  async function stopRecording(onTaskGone: boolean): Promise<void> {
    const from = state;
    if (!from || (from.phase !== 'recording' && from.phase !== 'paused')) return;
    const mine = set({ ...from, phase: 'stopping', elapsedMs: elapsedAt(from, now()), runningSince: null });
    let file: StoppedRecording;
    try {
      file = await deps.client.stop();
    } catch (failure) {
      if (current(mine)) set(null);
      error(message(failure));
      return;
    }
    if (onTaskGone) {
      if (current(mine)) {
        set({ ...(mine as RecordingState), phase: 'failed', file, error: text('taskGone') });
        deps.notify({ title: text('taskDeleted'), type: 'info' });
      }
      return;
    }
    if (file.incomplete) error(text('incomplete'));
    else if (from.systemAudio && !file.systemAudio)
      deps.notify({
        title: text('noSystemAudioCaptured'),
        type: 'info',
        action: { label: text('allow'), run: () => deps.openGuide('system-audio') },
      });
    if (current(mine)) await transcribe({ ...(mine as RecordingState), file });
    else await deps.client.discard(file.id).catch(() => undefined);
  }

  function checkDeletedTask(): void {
    if (!enabled || !state || deps.taskExists(state.taskId)) return;
    if (state.phase === 'starting') set(null);
    else if (state.phase === 'recording' || state.phase === 'paused') void stopRecording(true);
  }

  return {
    getState: () => state,
    subscribe: (listener: () => void): (() => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    /** Whether a task's toolbar offers a start: no state of another live task. */
    busyElsewhere(taskId: string): boolean {
      if (!state || state.taskId === taskId) return false;
      return !(state.phase === 'failed' && !deps.taskExists(state.taskId));
    },

    async start(taskId: string): Promise<StartOutcome> {
      const owner = deps.owner();
      if (owner === 'local') return 'sign-in';
      if (state) {
        if (state.phase !== 'failed' || deps.taskExists(state.taskId)) return 'ignored';
        if (state.owner === owner) await discardState(state);
        else set(null);
      }
      const mine = set({
        taskId,
        owner,
        phase: 'starting',
        startedAt: new Date(now()).toISOString(),
        elapsedMs: 0,
        runningSince: null,
        systemAudio: false,
      });
      let started;
      try {
        started = await deps.client.start(taskId, owner);
      } catch (failure) {
        if (!current(mine)) return 'started';
        set(null);
        if (message(failure) === 'microphone-denied')
          error(text('microphoneDenied'), { label: text('allow'), run: () => deps.openGuide('microphone') });
        else error(message(failure));
        return 'started';
      }
      if (!current(mine)) {
        await deps.client.cancel(started.id).catch(() => undefined);
        return 'started';
      }
      set({
        ...(mine as RecordingState),
        phase: 'recording',
        startedAt: started.startedAt,
        runningSince: now(),
        systemAudio: started.systemAudio,
      });
      if (!started.systemAudio) deps.notify({ title: text('noSystemAudioAtStart'), type: 'info' });
      return 'started';
    },

    async setPaused(paused: boolean): Promise<void> {
      const from = state;
      if (!from || from.phase !== (paused ? 'recording' : 'paused')) return;
      try {
        await deps.client.setPaused(paused);
      } catch (failure) {
        error(message(failure));
        return;
      }
      if (!current(from)) return;
      const at = now();
      set(
        paused
          ? { ...from, phase: 'paused', elapsedMs: elapsedAt(from, at), runningSince: null }
          : { ...from, phase: 'recording', runningSince: at },
      );
    },

    stop: () => stopRecording(false),

    async retry(): Promise<void> {
      if (state?.phase === 'failed' && state.file) await transcribe(state);
    },

    async discard(): Promise<void> {
      if (state?.phase === 'failed') await discardState(state);
    },

    tasksChanged: checkDeletedTask,

    /** The main window's workspace is ready (true) or switching (false). */
    async setEnabled(on: boolean): Promise<void> {
      enabled = on;
      if (!on || enabledOnce) return;
      enabledOnce = true;
      const running = await deps.client.status().catch(() => null);
      if (running) {
        const since = Date.parse(running.startedAt);
        const elapsed = Number.isFinite(since) ? Math.max(0, now() - since) : 0;
        set({
          taskId: running.taskId,
          owner: running.owner,
          phase: running.paused ? 'paused' : 'recording',
          startedAt: running.startedAt,
          elapsedMs: running.paused ? elapsed : 0,
          runningSince: running.paused ? null : Number.isFinite(since) ? since : now(),
          systemAudio: running.systemAudio,
        });
      } else {
        const owner = deps.owner();
        const records = (await deps.client.pending().catch(() => [])).filter((r) => r.owner === owner);
        for (const record of records) if (record.transcribed) await cleanUp(owner, record, record.job ?? undefined);
        const last = [...records].reverse().find((r) => !r.transcribed);
        if (last && !state) {
          const failed = set({
            taskId: last.taskId,
            owner,
            phase: 'failed',
            startedAt: last.startedAt,
            elapsedMs: last.durationMs,
            runningSince: null,
            systemAudio: last.systemAudio,
            file: {
              id: last.id,
              durationMs: last.durationMs,
              systemAudio: last.systemAudio,
              incomplete: last.incomplete,
            },
            job: last.job ?? undefined,
            error: text('taskGone'),
          }) as RecordingState;
          if (deps.taskExists(last.taskId)) await transcribe(failed);
        }
      }
      checkDeletedTask();
    },
  };
}

export type RecordingFlow = ReturnType<typeof createRecordingFlow>;

/** Toolbar offset limits: x within ±(width / 2 − 60), y from 80 − height to 0. */
export function clampOffset(
  offset: { x: number; y: number },
  container: { width: number; height: number },
): { x: number; y: number } {
  const spanX = Math.max(0, container.width / 2 - 60);
  return {
    x: Math.min(spanX, Math.max(-spanX, offset.x)),
    y: Math.min(0, Math.max(80 - container.height, offset.y)),
  };
}
