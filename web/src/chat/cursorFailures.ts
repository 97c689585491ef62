// Cursor's agent reports two transport failures as a last line of its reply
// (or as its error) instead of failing the run: the stream to its model service
// closing, and the secure connection never being made. Such a reply is cut
// before that line and shown as failed with a text the person can act on.
import type { Locale } from '../shell/i18n';
import { chatText } from './texts';

const FAILURES = [
  { marker: 'WritableIterable is closed', text: 'cursor_stream_closed' },
  {
    marker: 'Client network socket disconnected before secure TLS connection was established',
    text: 'cursor_tls_failed',
  },
] as const;

export interface CursorFailure {
  /** The reply without the error line. */
  reply: string;
  /** What the reply fails with. */
  error: string;
}

const failureIn = (line: string) => FAILURES.find((f) => line.includes(f.marker));

/**
 * Cursor's failure in a reply's last line or in the run's error message, or
 * nothing when neither names one.
 */
export function cursorFailure(reply: string, errorMessage: string, locale: Locale): CursorFailure | undefined {
  const lines = reply.trimEnd().split('\n');
  const last = failureIn(lines[lines.length - 1] ?? '');
  const found = last ?? failureIn(errorMessage);
  if (!found) return undefined;
  return {
    reply: last ? lines.slice(0, -1).join('\n').trimEnd() : reply,
    error: chatText(found.text, locale),
  };
}
