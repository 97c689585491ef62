// The recording commands as the flow uses them. Outside the desktop program
// nothing records: starts and stops fail, transcription is unavailable.
import { invoke, isDesktopShell } from '../ipc';
import { accept } from '../cloud/reply';

export interface RecordingStatus {
  id: string;
  taskId: string;
  owner: string;
  startedAt: string;
  paused: boolean;
  systemAudio: boolean;
}

export interface StoppedRecording {
  id: string;
  durationMs: number;
  systemAudio: boolean;
  incomplete: boolean;
}

export interface PendingRecording extends StoppedRecording {
  taskId: string;
  owner: string;
  startedAt: string;
  job: string | null;
  transcribed: boolean;
}

export interface RecordingClient {
  available(): Promise<boolean>;
  start(taskId: string, owner: string): Promise<RecordingStatus>;
  status(): Promise<RecordingStatus | null>;
  setPaused(paused: boolean): Promise<void>;
  stop(): Promise<StoppedRecording>;
  cancel(id: string): Promise<void>;
  pending(): Promise<PendingRecording[]>;
  /** The transcription job of the uploaded recording. */
  upload(owner: string, id: string): Promise<string>;
  /** The job's body: `status` "processing", "completed" or "failed". */
  poll(owner: string, job: string): Promise<Record<string, unknown>>;
  /** False when the service has not deleted its copy yet (202). */
  release(owner: string, job: string): Promise<boolean>;
  clearJob(id: string): Promise<void>;
  markTranscribed(id: string): Promise<void>;
  discard(id: string): Promise<void>;
}

export const RECORDING_UNAVAILABLE = 'Recording is unavailable';
export const TRANSCRIPTION_UNAVAILABLE = 'Transcription is unavailable';

interface CloudAnswer {
  status: number;
  body: unknown;
}

/** The release's answer: 404 (already gone) and 2xx confirm, 202 does not yet. */
export function releaseConfirmed(answer: CloudAnswer): boolean {
  if (answer.status === 404) return true;
  if (answer.status === 202) return false;
  if (answer.status >= 200 && answer.status <= 299) return true;
  accept(answer);
  return true;
}

export function createRecordingClient(desktop: boolean = isDesktopShell()): RecordingClient {
  if (!desktop)
    return {
      available: () => Promise.resolve(false),
      start: () => Promise.reject(new Error(RECORDING_UNAVAILABLE)),
      status: () => Promise.resolve(null),
      setPaused: () => Promise.resolve(),
      stop: () => Promise.reject(new Error(RECORDING_UNAVAILABLE)),
      cancel: () => Promise.resolve(),
      pending: () => Promise.resolve([]),
      upload: () => Promise.reject(new Error(TRANSCRIPTION_UNAVAILABLE)),
      poll: () => Promise.reject(new Error(TRANSCRIPTION_UNAVAILABLE)),
      release: () => Promise.resolve(true),
      clearJob: () => Promise.resolve(),
      markTranscribed: () => Promise.resolve(),
      discard: () => Promise.resolve(),
    };
  return {
    available: () => invoke<boolean>('recording_available'),
    start: (taskId, owner) => invoke<RecordingStatus>('recording_start', { taskId, owner }),
    status: () => invoke<RecordingStatus | null>('recording_status'),
    setPaused: async (paused) => {
      await invoke('recording_set_paused', { paused });
    },
    stop: () => invoke<StoppedRecording>('recording_stop'),
    cancel: async (id) => {
      await invoke('recording_cancel', { id });
    },
    pending: () => invoke<PendingRecording[]>('recording_pending'),
    upload: async (owner, id) => {
      const body = accept(await invoke<CloudAnswer>('recording_upload', { owner, id }));
      return String(body.id);
    },
    poll: async (owner, job) => accept(await invoke<CloudAnswer>('recording_transcript', { owner, job })),
    release: async (owner, job) =>
      releaseConfirmed(await invoke<CloudAnswer>('recording_transcript_delete', { owner, job })),
    clearJob: async (id) => {
      await invoke('recording_clear_job', { id });
    },
    markTranscribed: async (id) => {
      await invoke('recording_mark_transcribed', { id });
    },
    discard: async (id) => {
      await invoke('recording_discard', { id });
    },
  };
}
