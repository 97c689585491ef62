// The pomodoro on a time block's or an event's details: one button per
// "start focus" contribution (it starts a focus timer linked to the item and
// opens the plugin's page, or only opens it while a timer exists), and the
// focus recorded for the item.
import { useMemo, useState, useSyncExternalStore } from 'react';
import { fixed, messageText, type Locale } from '../../shell/i18n';
import type { Workspace } from '../../workspace/workspace';
import { createPluginApi, focusSummary, pluginContributions, projectPlugin } from '../api';
import type { FocusState } from '../builtin/pomodoro';
import { eventTargetIds, type ExternalEvent } from '../calendarTargets';
import { pluginFailureText } from '../texts';

const TEXTS = {
  start: fixed('Start Pomodoro', '开始番茄钟'),
  view: fixed('View Pomodoro', '查看番茄钟'),
  summary: {
    en: (v: { count: number; minutes: number }) => `Completed ${v.count} pomodoros · ${v.minutes} minutes`,
    zh: (v: { count: number; minutes: number }) => `已完成 ${v.count} 个番茄 · ${v.minutes} 分钟`,
  },
};

export interface TimeboxItem {
  id: string;
  block?: Record<string, unknown> & { id: string };
  event?: Record<string, unknown> & { id: string };
}

export function TimeboxFocus({
  workspace,
  item,
  locale,
  events,
}: {
  workspace: Workspace;
  item: TimeboxItem;
  locale: Locale;
  /** The calendar events shown, which a timer may link to. */
  events?: () => readonly ExternalEvent[];
}) {
  const { store } = workspace;
  const plugins = useSyncExternalStore(store.subscribe, () => store.getState().plugins);
  const [error, setError] = useState<string | null>(null);
  const actions = useMemo(
    () => pluginContributions(plugins, 'timebox-action').filter((c) => c.contribution.component === 'start-focus'),
    [plugins],
  );
  const summary = useMemo(() => {
    const source = item.block ?? item.event ?? { id: item.id };
    return focusSummary(plugins.focusRecords, eventTargetIds([{ ...source, id: item.id }]));
  }, [plugins, item]);
  if (actions.length === 0 && summary.count === 0) return null;

  const api = createPluginApi({ store, epoch: workspace.scope.epoch, events });
  const press = (pluginId: string, contributionId: string, running: boolean) => {
    try {
      if (!running)
        api.runPluginContribution(
          'timebox-action',
          { pluginId, contributionId, command: 'start' },
          { mode: 'focus', targetId: item.id },
        );
      setError(null);
      api.openPluginPage(pluginId);
    } catch (e) {
      setError(pluginFailureText(e, locale));
    }
  };
  const time = (at: number) =>
    new Date(at).toLocaleTimeString(locale === 'zh' ? 'zh-CN' : 'en-US', { hour: '2-digit', minute: '2-digit' });

  return (
    <div className="timebox-focus" data-testid="timebox-focus">
      {actions.map(({ pluginId, contributionId }) => {
        const focus = projectPlugin(plugins, pluginId, Date.now())?.focus as FocusState | undefined;
        const running = !!focus?.timer;
        return (
          <button
            key={`${pluginId}:${contributionId}`}
            type="button"
            onClick={() => press(pluginId, contributionId, running)}
          >
            {messageText(running ? TEXTS.view : TEXTS.start, locale)}
          </button>
        );
      })}
      {error && (
        <p className="calendar-error" role="alert">
          {error}
        </p>
      )}
      {summary.count > 0 && (
        <p className="timebox-focus-summary">
          🍅 {TEXTS.summary[locale](summary)}
          <span> · {summary.records.map((r) => time(r.endedAt)).join(', ')}</span>
        </p>
      )}
    </div>
  );
}
