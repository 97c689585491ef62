// The focus timer's page: the dial and its controls, today's timeboxes and
// the focus records and the operation history. Every change goes through the
// plugin's commands or the history's undo.
import { useCallback, useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { currentLocale, type Locale } from '../shell/i18n';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { createPluginApi } from '../plugins/api';
import {
  FOCUS_TIMER_ID,
  readSettings,
  readTimer,
  type FocusRecord,
  type FocusResult,
  type TimerMode,
} from '../plugins/builtin/pomodoro';
import { externalEventsOf } from '../plugins/calendarTargets';
import { isPluginActive, pluginData } from '../plugins/host';
import { isFocusChange, undoable } from '../plugins/operations';
import { changeLines } from './historyModel';
import {
  accentOf,
  dialOf,
  focusDurationText,
  initialMode,
  localDateKey,
  mainAction,
  todaysRecords,
} from './pomodoroModel';
import { commandLabel, pageText, pluginFailure } from './texts';
import './focusPages.css';

const modeLabel = (mode: TimerMode, locale: Locale) =>
  pageText(
    mode === 'focus' ? 'plugin_focus' : mode === 'short-break' ? 'plugin_short_break' : 'plugin_long_break',
    locale,
  );
const CATEGORY_COLORS: Record<string, string> = {
  focus: '#3a6fd8',
  meeting: '#7a5bc7',
  life: '#3c9a5f',
  admin: '#d9772b',
};

function useNow(intervalMs: number, fixed?: number): number {
  const [now, setNow] = useState(() => fixed ?? Date.now());
  useEffect(() => {
    if (fixed !== undefined) return;
    const timer = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs, fixed]);
  return now;
}

type Dialog = 'timebox' | 'reset' | 'settings' | 'discard' | null;

export function PomodoroPanel({
  onMarket,
  locale = currentLocale(),
  fixedNow,
}: {
  onMarket: () => void;
  locale?: Locale;
  fixedNow?: number;
}) {
  const workspace = useOptionalWorkspace();
  const store = workspace?.store;
  const api = useMemo(
    () => (workspace ? createPluginApi({ store: workspace.store, epoch: workspace.scope.epoch }) : null),
    [workspace],
  );
  const subscribe = useCallback((l: () => void) => store?.subscribe(l) ?? (() => {}), [store]);
  const state = useSyncExternalStore(subscribe, () => store?.getState());
  const dialNow = useNow(1000, fixedNow);
  const pageNow = useNow(60_000, fixedNow);
  const plugins = state?.plugins;
  const installed = !!plugins && FOCUS_TIMER_ID in plugins.installations;
  const storage = plugins ? pluginData(plugins, FOCUS_TIMER_ID) : {};
  const timer = readTimer(storage.timer);
  const settings = readSettings(storage.settings);
  const lastResult = (storage.lastResult ?? null) as FocusResult | null;
  const [selected, setSelected] = useState<TimerMode>(() => initialMode(lastResult));
  useEffect(() => {
    if (!timer) setSelected(initialMode(lastResult));
  }, [lastResult?.id]); // eslint-disable-line react-hooks/exhaustive-deps
  const [title, setTitle] = useState('');
  const [targetId, setTargetId] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [draft, setDraft] = useState({ focus: '', shortBreak: '', longBreak: '' });
  const [tab, setTab] = useState<'records' | 'history'>('records');
  const [changesShown, setChangesShown] = useState<string | null>(null);

  const targets = useMemo(() => (state && api ? api.pluginCalendarTargets(FOCUS_TIMER_ID) : []), [state, api]);
  if (!state || !store || !api || !plugins) return null;
  if (!isPluginActive(plugins, FOCUS_TIMER_ID)) {
    return (
      <section className="focus-page centred">
        <p>{pageText(installed ? 'plugin_disabled' : 'plugin_not_installed', locale)}</p>
        <button type="button" onClick={onMarket}>
          {pageText('plugin_market', locale)}
        </button>
      </section>
    );
  }

  const attempt = (change: () => void) => {
    try {
      change();
      setError(null);
      return true;
    } catch (e) {
      setError(pluginFailure(e, locale));
      return false;
    }
  };
  const run = (command: string, args: Record<string, unknown> = {}) =>
    attempt(() => api.runPluginCommand(FOCUS_TIMER_ID, command, args));
  const undo = (operationId: string) => attempt(() => api.undoPluginOperation(operationId));
  const operations = plugins.operations.filter((o) => o.pluginId === FOCUS_TIMER_ID);
  const records = plugins.focusRecords.filter((r) => r.pluginId === FOCUS_TIMER_ID) as unknown as FocusRecord[];
  const recordOperation = (recordId: string) =>
    operations.find((o) => o.status === 'applied' && o.changes.some((c) => isFocusChange(c) && c.id === recordId));
  const when = (at: number) =>
    new Date(at).toLocaleString(locale === 'zh' ? 'zh-CN' : 'en-US', {
      month: 'short',
      day: 'numeric',
      hour: '2-digit',
      minute: '2-digit',
    });
  const shownMode = timer?.mode ?? selected;
  const accent = accentOf(shownMode);
  const chosen = targets.find((t) => t.id === targetId);
  const timerTitle = timer?.title || chosen?.title || title || pageText('plugin_standalone', locale);
  const dial = dialOf(timer, settings, selected, dialNow);
  const today = todaysRecords(records, pageNow);
  const action = mainAction(timer);
  const canLink = isPluginActive(plugins, FOCUS_TIMER_ID, 'calendar.read');
  const todayKey = localDateKey(pageNow);
  const placed = new Map<string, { startMin: number; color?: string; category?: string }>();
  for (const b of state.blocks)
    placed.set(b.id, {
      startMin: b.startMin,
      color: typeof b.color === 'string' ? b.color : undefined,
      category: b.category,
    });
  for (const e of externalEventsOf(state)) placed.set(e.id, { startMin: e.startMin, color: e.color });
  const todays = targets
    .filter((t) => t.date === todayKey)
    .map((t) => {
      const p = placed.get(t.id);
      return { ...t, startMin: p?.startMin ?? 0, color: p?.color || CATEGORY_COLORS[p?.category ?? ''] || '#3a6fd8' };
    })
    .sort((a, b) => a.startMin - b.startMin);
  const units = { seconds: pageText('plugin_seconds', locale), minutes: pageText('plugin_minutes', locale) };
  const R = 120;
  const circumference = 2 * Math.PI * R;
  const pad = (n: number) => String(n).padStart(2, '0');

  return (
    <section className="focus-page pomodoro-page" data-testid="pomodoro-page">
      <header className="focus-header">
        <div>
          <h2>{pageText('pomodoro', locale)}</h2>
          <p className="focus-muted">{pageText('plugin_focus_subtitle', locale)}</p>
        </div>
        <button
          type="button"
          onClick={() => {
            setDraft({
              focus: String(settings.focus),
              shortBreak: String(settings.shortBreak),
              longBreak: String(settings.longBreak),
            });
            setDialog('settings');
          }}
        >
          {pageText('plugin_settings', locale)}
        </button>
      </header>
      <div className="pomodoro-columns">
        <div className="pomodoro-main">
          <button
            type="button"
            className="pomodoro-pill"
            aria-label={`${pageText('plugin_choose_timebox', locale)}: ${timerTitle}`}
            disabled={!!timer || shownMode !== 'focus'}
            onClick={() => setDialog('timebox')}
          >
            <span className="focus-dot" style={{ background: accent }} />
            {modeLabel(shownMode, locale)} · {timerTitle}
          </button>
          <svg
            width="280"
            height="280"
            viewBox="0 0 280 280"
            role="img"
            aria-label={pageText('plugin_timer_label', locale)}
          >
            <circle cx="140" cy="140" r={R} fill="none" stroke="#eeeef0" strokeWidth="10" />
            <circle
              cx="140"
              cy="140"
              r={R}
              fill="none"
              stroke={accent}
              strokeWidth="10"
              strokeLinecap="round"
              strokeDasharray={`${circumference * Math.max(0, Math.min(1, dial.fraction))} ${circumference}`}
              transform="rotate(-90 140 140)"
            />
            <text x="140" y="142" textAnchor="middle" className="pomodoro-time">
              {dial.text}
            </text>
            <text x="140" y="178" textAnchor="middle" className="pomodoro-count">
              {pageText('plugin_today_completed', locale, {
                count: today.filter((r) => r.outcome === 'completed').length,
              })}
            </text>
          </svg>
          <div className="pomodoro-buttons">
            <button type="button" disabled={!timer} onClick={() => setDialog('reset')}>
              {pageText('plugin_reset', locale)}
            </button>
            <button
              type="button"
              className="primary"
              style={{ background: accent }}
              onClick={() => {
                if (action === 'pause') run('pause');
                else if (action === 'resume') run('resume');
                else
                  run('start', {
                    mode: selected,
                    title: selected === 'focus' ? title : '',
                    ...(selected === 'focus' && targetId ? { targetId } : {}),
                  });
              }}
            >
              {action === 'pause'
                ? pageText('pause', locale)
                : action === 'resume'
                  ? pageText('resume', locale)
                  : pageText('plugin_start', locale)}
            </button>
            <button type="button" onClick={() => run('skip', { mode: shownMode })}>
              {pageText('plugin_skip', locale)}
            </button>
          </div>
          <p className="focus-muted">
            {timer?.status === 'paused'
              ? pageText('paused', locale)
              : timer
                ? pageText('plugin_running', locale)
                : pageText('plugin_ready', locale)}
          </p>
          {timer ? (
            <div className="pomodoro-buttons">
              <button type="button" onClick={() => run('finish')}>
                {pageText(timer.mode === 'focus' ? 'plugin_finish' : 'plugin_end_break', locale)}
              </button>
              <button type="button" onClick={() => setDialog('discard')}>
                {pageText('plugin_cancel_timer', locale)}
              </button>
            </div>
          ) : (
            <div className="focus-tabs" role="tablist">
              {(['focus', 'short-break', 'long-break'] as TimerMode[]).map((m) => (
                <button key={m} type="button" role="tab" aria-selected={selected === m} onClick={() => setSelected(m)}>
                  {modeLabel(m, locale)}
                </button>
              ))}
            </div>
          )}
          {error && dialog !== 'settings' && <p className="focus-error">{error}</p>}
        </div>
        <aside className="pomodoro-side">
          <h3>{pageText('plugin_today_timeboxes', locale)}</h3>
          {canLink ? (
            todays.length === 0 ? (
              <p className="focus-muted">{pageText('plugin_no_today_timeboxes', locale)}</p>
            ) : (
              <ul className="pomodoro-timeboxes">
                {todays.map((t) => (
                  <li key={t.id}>
                    <button
                      type="button"
                      disabled={!!timer}
                      title={timer ? pageText('plugin_timebox_selection_hint', locale) : undefined}
                      aria-pressed={timer?.target?.id === t.id || targetId === t.id}
                      onClick={() => {
                        setTargetId(t.id);
                        setTitle('');
                        setSelected('focus');
                      }}
                    >
                      <span className="focus-dot" style={{ background: t.color }} />
                      <span className="pomodoro-timebox-title">{t.title}</span>
                      <span className="focus-muted">
                        {pad(Math.floor(t.startMin / 60))}:{pad(t.startMin % 60)}
                      </span>
                    </button>
                  </li>
                ))}
              </ul>
            )
          ) : (
            <p className="focus-muted">
              {pageText('plugin_target_hint', locale)}{' '}
              <button type="button" onClick={onMarket}>
                {pageText('plugin_permissions', locale)}
              </button>
            </p>
          )}
          <p>
            {pageText('plugin_today', locale)}{' '}
            <strong>
              {focusDurationText(
                today.reduce((sum, r) => sum + r.durationMs, 0),
                locale,
                units,
              )}
            </strong>
          </p>
          <div className="focus-tabs" role="tablist">
            {(['records', 'history'] as const).map((name) => (
              <button key={name} type="button" role="tab" aria-selected={tab === name} onClick={() => setTab(name)}>
                {pageText(name === 'records' ? 'plugin_records' : 'plugin_history', locale)}
              </button>
            ))}
          </div>
          {tab === 'history' ? (
            <div className="pomodoro-history">
              <p className="focus-muted">{pageText('plugin_undo_hint', locale)}</p>
              {operations.length === 0 ? (
                <p className="focus-muted">{pageText('plugin_no_history', locale)}</p>
              ) : (
                <ul className="pomodoro-records">
                  {[...operations].reverse().map((o) => (
                    <li key={o.id} data-operation={o.command}>
                      <strong>{commandLabel(o.command, locale)}</strong>
                      <span className="focus-muted">
                        {when(o.createdAt)} ·{' '}
                        {pageText(o.source === 'automatic' ? 'plugin_automatic' : 'plugin_user', locale)}
                      </span>
                      {o.status === 'undone' ? (
                        <span className="focus-muted">{pageText('plugin_undone', locale)}</span>
                      ) : (
                        undoable(o) && (
                          <button type="button" onClick={() => undo(o.id)}>
                            {pageText('plugin_undo', locale)}
                          </button>
                        )
                      )}
                      <button
                        type="button"
                        aria-expanded={changesShown === o.id}
                        onClick={() => setChangesShown(changesShown === o.id ? null : o.id)}
                      >
                        {pageText('plugin_changes', locale)}
                      </button>
                      {changesShown === o.id && (
                        <dl className="pomodoro-changes">
                          {changeLines(o, locale).map((line, i) => (
                            <div key={i}>
                              <dt>{line.term}</dt>
                              <dd>
                                {pageText('plugin_before', locale)}：{line.before} → {pageText('plugin_after', locale)}
                                ：{line.after}
                              </dd>
                            </div>
                          ))}
                        </dl>
                      )}
                    </li>
                  ))}
                </ul>
              )}
            </div>
          ) : records.length === 0 ? (
            <div className="focus-muted">
              <strong>{pageText('plugin_no_records', locale)}</strong>
              <p>{pageText('plugin_no_records_hint', locale)}</p>
            </div>
          ) : (
            <ul className="pomodoro-records">
              {[...records].reverse().map((r) => (
                <li key={r.id}>
                  <strong>{r.title || pageText('plugin_focus', locale)}</strong>
                  <span className="focus-muted">
                    {when(r.endedAt)} ·{' '}
                    {pageText(r.outcome === 'completed' ? 'plugin_completed' : 'plugin_ended', locale)}
                  </span>
                  {r.target && (
                    <span className="focus-muted">
                      {r.target.title} · {r.target.date}
                    </span>
                  )}
                  <span>{focusDurationText(r.durationMs, locale, units)}</span>
                  {recordOperation(r.id) && (
                    <button type="button" onClick={() => undo(recordOperation(r.id)!.id)}>
                      {pageText('plugin_undo', locale)}
                    </button>
                  )}
                </li>
              ))}
            </ul>
          )}
        </aside>
      </div>
      {dialog && (
        <div className="dialog-backdrop" onClick={(e) => e.target === e.currentTarget && setDialog(null)}>
          <div className="dialog focus-dialog" role="dialog" aria-modal="true">
            {dialog === 'timebox' && (
              <>
                <h3>{pageText('plugin_focus_title', locale)}</h3>
                <p className="focus-muted">
                  {pageText('plugin_standalone', locale)} · {pageText('plugin_target', locale)}
                </p>
                <input
                  maxLength={200}
                  placeholder={pageText('plugin_focus_title', locale)}
                  value={title}
                  onChange={(e) => setTitle(e.target.value)}
                />
                {canLink && (
                  <label>
                    {pageText('plugin_target', locale)}
                    <select
                      value={targetId ?? ''}
                      onChange={(e) => {
                        setTargetId(e.target.value || null);
                        setTitle('');
                      }}
                    >
                      <option value="">{pageText('plugin_standalone', locale)}</option>
                      {targets.map((t) => (
                        <option key={t.id} value={t.id}>
                          {t.date} · {t.title}
                        </option>
                      ))}
                    </select>
                  </label>
                )}
                <button type="button" onClick={() => setDialog(null)}>
                  {pageText('plugin_save', locale)}
                </button>
              </>
            )}
            {dialog === 'reset' && (
              <>
                <h3>{pageText('plugin_reset_title', locale)}</h3>
                <p>{pageText('plugin_reset_desc', locale)}</p>
                <button type="button" onClick={() => setDialog(null)}>
                  {pageText('plugin_cancel', locale)}
                </button>
                <button type="button" onClick={() => run('reset') && setDialog(null)}>
                  {pageText('plugin_reset', locale)}
                </button>
              </>
            )}
            {dialog === 'discard' && (
              <>
                <h3>{pageText('plugin_discard_title', locale)}</h3>
                <p>{pageText('plugin_discard_desc', locale)}</p>
                <button type="button" onClick={() => setDialog(null)}>
                  {pageText('plugin_cancel', locale)}
                </button>
                <button type="button" onClick={() => run('cancel') && setDialog(null)}>
                  {pageText('plugin_cancel_timer', locale)}
                </button>
              </>
            )}
            {dialog === 'settings' && (
              <>
                <h3>{pageText('plugin_settings', locale)}</h3>
                <p className="focus-muted">{pageText('plugin_duration_hint', locale)}</p>
                {(['focus', 'shortBreak', 'longBreak'] as const).map((k) => (
                  <label key={k}>
                    {modeLabel(k === 'focus' ? 'focus' : k === 'shortBreak' ? 'short-break' : 'long-break', locale)}
                    <input
                      type="number"
                      min={1}
                      max={180}
                      step={1}
                      value={draft[k]}
                      onChange={(e) => setDraft({ ...draft, [k]: e.target.value })}
                    />
                  </label>
                ))}
                {error && <p className="focus-error">{error}</p>}
                <button type="button" onClick={() => setDialog(null)}>
                  {pageText('plugin_cancel', locale)}
                </button>
                <button
                  type="button"
                  onClick={() =>
                    run('settings', {
                      focus: Number(draft.focus),
                      shortBreak: Number(draft.shortBreak),
                      longBreak: Number(draft.longBreak),
                    }) && setDialog(null)
                  }
                >
                  {pageText('plugin_save', locale)}
                </button>
              </>
            )}
          </div>
        </div>
      )}
    </section>
  );
}
