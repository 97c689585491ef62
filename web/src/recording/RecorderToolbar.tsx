// The recorder toolbar at the bottom centre of a task: start, the clock with
// pause and stop, the spinner while starting or transcribing, and a failed
// transcription's retry, sign-in and discard. Dragging its grip moves every
// toolbar of the window together.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';

import { currentLocale } from '../shell/i18n';
import type { Workspace } from '../workspace/workspace';
import { type RecordingFlow, clampOffset, elapsedAt } from './recordingFlow';
import { recordingText, type RecordingTextKey } from './recordingTexts';
import { clockText } from './transcript';
import { openAccountSettings, recordingNotices, workRecording } from './workRecording';
import './recorder.css';

let offset = { x: 0, y: 0 };
const offsetListeners = new Set<() => void>();
function setOffset(next: { x: number; y: number }) {
  offset = next;
  for (const listener of offsetListeners) listener();
}

function useFlowState(flow: RecordingFlow) {
  return useSyncExternalStore(flow.subscribe, flow.getState);
}

function useNow(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return undefined;
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, [running]);
  return running ? now : Date.now();
}

export function RecorderToolbar({ workspace, taskId }: { workspace: Workspace; taskId: string }) {
  const flow = workRecording(workspace);
  const state = useFlowState(flow);
  const notices = useSyncExternalStore(recordingNotices.subscribe, recordingNotices.get);
  const position = useSyncExternalStore(
    (listener) => {
      offsetListeners.add(listener);
      return () => offsetListeners.delete(listener);
    },
    () => offset,
  );
  const [signIn, setSignIn] = useState(false);
  const bar = useRef<HTMLDivElement>(null);
  const locale = currentLocale();
  const t = (key: RecordingTextKey, vars?: Record<string, string | number>) => recordingText(key, locale, vars);
  const mine = state?.taskId === taskId ? state : null;
  const now = useNow(mine?.phase === 'recording');

  const drag = (event: React.PointerEvent) => {
    const container = bar.current?.parentElement?.getBoundingClientRect();
    if (!container) return;
    const from = { x: event.clientX, y: event.clientY, offset };
    const move = (e: PointerEvent) =>
      setOffset(
        clampOffset({ x: from.offset.x + e.clientX - from.x, y: from.offset.y + e.clientY - from.y }, container),
      );
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };

  let content: React.ReactNode;
  if (mine && (mine.phase === 'recording' || mine.phase === 'paused')) {
    const time = clockText(elapsedAt(mine, now));
    const label = t(mine.phase === 'recording' ? 'recording' : 'paused', { time });
    content = (
      <>
        <span className="recorder-clock" title={label} aria-label={label}>
          {time}
        </span>
        <button type="button" onClick={() => void flow.setPaused(mine.phase === 'recording')}>
          {t(mine.phase === 'recording' ? 'pause' : 'resume')}
        </button>
        <button type="button" className="recorder-stop" onClick={() => void flow.stop()}>
          <span className="recorder-stop-square" aria-hidden="true" />
          {t('stop')}
        </button>
      </>
    );
  } else if (mine?.phase === 'failed') {
    content = (
      <>
        <span className="recorder-failed" title={mine.error}>
          {t('failed')}
        </span>
        {mine.file && (
          <button type="button" onClick={() => void flow.retry()}>
            {t('retry')}
          </button>
        )}
        {mine.blocker === 'login' && (
          <button type="button" onClick={openAccountSettings}>
            {t('signIn')}
          </button>
        )}
        <button type="button" onClick={() => void flow.discard()}>
          {t('discard')}
        </button>
      </>
    );
  } else if (mine) {
    content = (
      <span className="recorder-busy">
        <span className="recorder-spinner" aria-hidden="true" />
        {t(mine.phase === 'starting' ? 'starting' : 'transcribing')}
      </span>
    );
  } else {
    const elsewhere = flow.busyElsewhere(taskId);
    content = (
      <button
        type="button"
        disabled={elsewhere}
        onClick={() =>
          void flow.start(taskId).then((outcome) => {
            if (outcome === 'sign-in') setSignIn(true);
          })
        }
      >
        {t(elsewhere ? 'otherTask' : 'start')}
      </button>
    );
  }

  return (
    <div
      ref={bar}
      className="recorder-toolbar"
      role="toolbar"
      aria-label={t('toolbar')}
      data-testid="recorder-toolbar"
      style={{ transform: `translate(calc(-50% + ${position.x}px), ${position.y}px)` }}
    >
      <span className="recorder-grip" title={t('drag')} aria-label={t('drag')} onPointerDown={drag} />
      {content}
      {signIn && (
        <div className="recorder-popover" role="dialog">
          <strong>{t('signInTitle')}</strong>
          <p>{t('signInBody')}</p>
          <button
            type="button"
            onClick={() => {
              setSignIn(false);
              openAccountSettings();
            }}
          >
            {t('signIn')}
          </button>
        </div>
      )}
      {notices.map((notice, index) => (
        <div key={index} className={`recorder-notice recorder-notice-${notice.type ?? 'info'}`} role="status">
          {notice.title}
          {notice.action && (
            <button type="button" onClick={notice.action.run}>
              {notice.action.label}
            </button>
          )}
          <button type="button" aria-label="×" onClick={() => recordingNotices.dismiss(notice)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
