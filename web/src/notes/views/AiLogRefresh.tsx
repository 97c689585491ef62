// The "Refresh summary" controls of a day's AI log entries that came from an
// agent session: each asks the selected assistant for a new summary in a
// chat turn and writes it under the entry.
import { useState } from 'react';
import { assistantPanelTurn } from '../../chat/chatRequests';
import { invoke, isDesktopShell } from '../../ipc';
import {
  refreshAiLogSummary,
  refreshableSession,
  REFRESH_TEXTS,
  type RefreshDeps,
} from '../../native/island/aiLogRefresh';
import { currentLocale, messageText } from '../../shell/i18n';
import { dailyLines } from '../../workspace/dailyNotes';
import { useStoreValue } from '../../workspace/WorkspaceProvider';
import type { Workspace } from '../../workspace/workspace';

export function desktopRefreshDeps(workspace: Workspace): RefreshDeps {
  return {
    store: workspace.store,
    invoke: (command, args) => invoke<unknown>(command, args ?? {}),
    epoch: workspace.scope.epoch,
    locale: currentLocale,
    desktop: isDesktopShell,
    turn: assistantPanelTurn,
    command: (command) => invoke<unknown>('island_preferences', { command }),
  };
}

export function AiLogRefresh({
  workspace,
  date,
  deps = desktopRefreshDeps(workspace),
}: {
  workspace: Workspace;
  date: string;
  deps?: RefreshDeps;
}) {
  const lines = useStoreValue(workspace, (state) => state.dailyNotes[date]);
  const [running, setRunning] = useState<ReadonlySet<string>>(new Set());
  const [notice, setNotice] = useState<string>();
  const entries = dailyLines({ [date]: lines }, date).filter((line) => refreshableSession(line.id) !== undefined);
  if (entries.length === 0) return null;
  const locale = currentLocale();
  const refresh = (id: string) => {
    setRunning((now) => new Set([...now, id]));
    setNotice(undefined);
    refreshAiLogSummary(deps, date, id)
      .then(setNotice, (error: unknown) => setNotice(error instanceof Error ? error.message : String(error)))
      .finally(() =>
        setRunning((now) => {
          const next = new Set(now);
          next.delete(id);
          return next;
        }),
      );
  };
  return (
    <div className="ai-log-refresh" data-testid={`ai-log-refresh-${date}`}>
      {entries.map((entry) => (
        <div key={entry.id} className="ai-log-refresh-entry">
          <span>{entry.text}</span>{' '}
          <button type="button" disabled={running.has(entry.id)} onClick={() => refresh(entry.id)}>
            {messageText(REFRESH_TEXTS.refresh, locale)}
          </button>
        </div>
      ))}
      {notice && <p className="ai-log-refresh-notice">{notice}</p>}
    </div>
  );
}
