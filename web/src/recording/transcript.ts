// The transcript written into the task's notes, and the failure messages of
// the transcription.
import { CloudHttpError } from '../cloud/reply';
import { type Locale } from '../shell/i18n';
import { recordingText } from './recordingTexts';

/** "m:ss", or "h:mm:ss" from one hour on. */
export function clockText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  const hours = Math.floor(seconds / 3600);
  const minutes = Math.floor((seconds % 3600) / 60);
  const rest = String(seconds % 60).padStart(2, '0');
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${rest}` : `${minutes}:${rest}`;
}

interface Segment {
  text?: unknown;
  speaker?: unknown;
  startMs?: unknown;
}

function localStamp(iso: string): string {
  const at = new Date(iso);
  const two = (n: number) => String(n).padStart(2, '0');
  return `${at.getFullYear()}-${two(at.getMonth() + 1)}-${two(at.getDate())} ${two(at.getHours())}:${two(at.getMinutes())}`;
}

/** The Markdown of the transcript; null when no segment holds any text. */
export function transcriptMarkdown(
  segments: unknown,
  startedAt: string,
  durationMs: number,
  locale: Locale,
): string | null {
  const speakers = new Map<string, number>();
  const lines: string[] = [];
  for (const segment of Array.isArray(segments) ? (segments as Segment[]) : []) {
    const text = typeof segment?.text === 'string' ? segment.text.replace(/\s*[\r\n]+\s*/g, ' ').trim() : '';
    if (!text) continue;
    let speaker = recordingText('speaker', locale);
    if (typeof segment.speaker === 'string' || typeof segment.speaker === 'number') {
      const key = String(segment.speaker);
      if (!speakers.has(key)) speakers.set(key, speakers.size + 1);
      speaker = recordingText('speakerN', locale, { index: speakers.get(key) ?? 0 });
    }
    const time = clockText(typeof segment.startMs === 'number' ? segment.startMs : 0);
    lines.push(recordingText('line', locale, { speaker, time, text }));
  }
  if (lines.length === 0) return null;
  const minutes = Math.max(1, Math.round(durationMs / 60000));
  const heading = recordingText('heading', locale, {
    time: localStamp(startedAt),
    duration: recordingText('minutes', locale, { minutes }),
  });
  return [`### ${heading}`, ...lines].join('\n');
}

/** The server said the transcription failed. */
export class TranscriptionFailure extends Error {
  constructor(readonly serverMessage?: string) {
    super('TRANSCRIPTION_FAILED');
    this.name = 'TranscriptionFailure';
  }
}

export function failureText(error: unknown): string {
  if (error instanceof CloudHttpError) return error.code;
  if (error instanceof Error) return error.message;
  return String(error);
}

export const NETWORK_ERROR = 'CLOUD_NETWORK_ERROR';

/** Worth another poll: 408, 429, 5xx or a network failure. */
export function retryable(error: unknown): boolean {
  if (error instanceof CloudHttpError) return error.status === 408 || error.status === 429 || error.status >= 500;
  return failureText(error) === NETWORK_ERROR;
}

export interface FailureOutcome {
  message: string;
  blocker?: 'login';
  dropJob: boolean;
}

/** What a failed upload (`uploading`) or poll shows, and whether its job goes. */
export function transcriptionFailure(error: unknown, uploading: boolean, locale: Locale): FailureOutcome {
  const status = error instanceof CloudHttpError ? error.status : undefined;
  const code = failureText(error);
  const dropJob = error instanceof TranscriptionFailure || status === 404;
  const text = (key: Parameters<typeof recordingText>[0], vars?: Record<string, number>) =>
    recordingText(key, locale, vars);
  if (error instanceof TranscriptionFailure) return { message: text('transcriptionFailed'), dropJob };
  if (uploading && (status === 408 || code === NETWORK_ERROR)) return { message: text('uploadTimeout'), dropJob };
  if (status === 401 || code === 'CLOUD_LOGIN_REQUIRED' || code === 'CLOUD_STALE_ACCOUNT')
    return { message: text('signInTitle'), blocker: 'login', dropJob };
  if (status === 409) return { message: text('busy'), dropJob };
  if (status === 413) return { message: text('tooLong'), dropJob };
  const retryAfter = error instanceof CloudHttpError ? error.retryAfter : undefined;
  if (status === 429 && retryAfter !== undefined && retryAfter > 900)
    return { message: text('dailyLimit', { hours: Math.max(1, Math.ceil(retryAfter / 3600)) }), dropJob };
  if (status === 429 || code === 'CLOUD_RATE_LIMITED') return { message: text('tooMany'), dropJob };
  if (status === 503 || code === 'TRANSCRIPTION_UNAVAILABLE') return { message: text('serviceDown'), dropJob };
  if (code === NETWORK_ERROR) return { message: text('network'), dropJob };
  if (code === '录音文件不存在') return { message: code, dropJob };
  return { message: text('transcriptionFailed'), dropJob };
}
