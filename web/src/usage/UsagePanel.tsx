// The usage page: the tracker's status and controls, and the chosen day,
// week or month with the period before it, classified by the user's rules.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { currentLocale, type Locale } from '../shell/i18n';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import {
  aggregatePeriod,
  comparisonMap,
  daySegments,
  daysBegun,
  periodBoundaries,
  type UsageSummary,
  type UsageTimeline,
  type UsageView,
} from './aggregate';
import { defaultRules, makeClassifier } from './categories';
import { UsageBarChart, UsageDayTimeline, UsageFigures, type Filters } from './UsageChart';
import { UsageCategoryCard, UsageRankedList } from './UsageLists';
import { UsageRecordingControls } from './UsageRecordingControls';
import { pluginFailureText, usageText } from './texts';
import { saveUsageRules, usageGranted, usageInstalled, usageRules } from './usagePlugin';
import { usageService as sharedService, type UsagePreferences, type UsageService } from './usageService';
import { useUsageStatus, useWorkspacePlugins } from './useUsageStatus';
import './usage.css';

const NOW_REFRESH_MS = 60_000;

interface Data {
  key: string;
  current: UsageSummary;
  previous: UsageSummary;
  timeline: UsageTimeline | null;
}

interface Props {
  locale?: Locale;
  service?: UsageService;
  /** The time the periods are placed by; the page follows the clock when absent. */
  initialNow?: number;
}

export function UsagePanel({ locale = currentLocale(), service = sharedService(), initialNow }: Props) {
  const workspace = useOptionalWorkspace();
  const store = workspace?.store;
  const plugins = useWorkspacePlugins(store);
  const state = store?.getState();
  const granted = state ? usageGranted(state) : false;
  const installed = state ? usageInstalled(state) : false;
  const rules = useMemo(() => (state ? usageRules(state) : defaultRules), [plugins]); // eslint-disable-line react-hooks/exhaustive-deps
  const classifier = useMemo(() => makeClassifier(rules), [rules]);
  const { status, setStatus, reload } = useUsageStatus(service, plugins);

  const [view, setView] = useState<UsageView>('day');
  const [offset, setOffset] = useState(0);
  const [filters, setFilters] = useState<Filters>({ category: null, app: null });
  const [data, setData] = useState<Data | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [confirmClear, setConfirmClear] = useState(false);
  const [now, setNow] = useState(() => initialNow ?? Date.now());

  // At offset 0 the periods follow the clock.
  useEffect(() => {
    if (offset !== 0 || initialNow !== undefined) return;
    const refresh = () => setNow(Date.now());
    const timer = setInterval(refresh, NOW_REFRESH_MS);
    const onVisible = () => document.visibilityState === 'visible' && refresh();
    window.addEventListener('focus', refresh);
    document.addEventListener('visibilitychange', onVisible);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', refresh);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, [offset, initialNow]);

  const scope = status?.scope ?? null;
  const key = `${scope}:${view}:${offset}`;
  const boundaries = useMemo(() => periodBoundaries(now, view, offset), [now, view, offset]);
  const previousBoundaries = useMemo(() => periodBoundaries(now, view, offset + 1), [now, view, offset]);

  useEffect(() => {
    if (!service.available || !scope) return;
    let live = true;
    const first = boundaries[0];
    const last = boundaries[boundaries.length - 1];
    Promise.all([
      service.summary(first, last),
      service.summary(previousBoundaries[0], previousBoundaries[previousBoundaries.length - 1]),
      view === 'day' ? service.timeline(first, last) : Promise.resolve(null),
    ]).then(
      ([current, previous, timeline]) => {
        if (!live) return;
        setData({ key, current, previous, timeline });
        setError(null);
      },
      () => live && setError(usageText('usage_error', locale)),
    );
    return () => {
      live = false;
    };
  }, [service, scope, key, boundaries, previousBoundaries, view, locale]);

  const shown = data?.key === key ? data : null;
  const current = useMemo(
    () => (shown ? aggregatePeriod(shown.current, classifier, boundaries) : undefined),
    [shown, classifier, boundaries],
  );
  const previous = useMemo(
    () => (shown ? aggregatePeriod(shown.previous, classifier, previousBoundaries) : undefined),
    [shown, classifier, previousBoundaries],
  );
  const before = useMemo(() => (previous ? comparisonMap(previous) : new Map<string, number>()), [previous]);
  const dayStart = boundaries[0];
  const dayEnd = boundaries[boundaries.length - 1];
  const segments = useMemo(
    () => (shown?.timeline ? daySegments(shown.timeline, classifier, dayStart, dayEnd) : []),
    [shown, classifier, dayStart, dayEnd],
  );

  const configure = useCallback(
    async (changes: Partial<UsagePreferences>) => {
      try {
        const next = await service.configure({ enabled: granted, ...changes });
        setStatus(next);
        return next;
      } catch (e) {
        setNotice(pluginFailureText(e, locale));
        return undefined;
      }
    },
    [service, granted, setStatus, locale],
  );

  if (!service.available) return <section className="usage-page">{usageText('usage_web_unavailable', locale)}</section>;
  if (status && !status.supported)
    return <section className="usage-page">{usageText('usage_unsupported_os', locale)}</section>;

  const preferences = status?.preferences;
  const stopped = !preferences || preferences.paused || !preferences.allowed || !granted;
  const periodLabel = (() => {
    const lang = locale === 'zh' ? 'zh-CN' : 'en-US';
    const start = new Date(boundaries[0]);
    if (view === 'day') {
      const prefix = offset === 0 ? 'usage_today' : offset === 1 ? 'usage_yesterday' : null;
      const date = start.toLocaleDateString(lang, { month: 'short', day: 'numeric', weekday: 'short' });
      return prefix ? `${usageText(prefix, locale)} · ${date}` : date;
    }
    if (view === 'week') {
      const last = new Date(boundaries[boundaries.length - 1] - 1);
      const short = (d: Date) => d.toLocaleDateString(lang, { month: 'short', day: 'numeric' });
      return `${short(start)} – ${short(last)}`;
    }
    return start.toLocaleDateString(lang, { year: 'numeric', month: 'long' });
  })();

  return (
    <section className="usage-page" data-testid="usage-page">
      <header className="usage-header">
        <div>
          <h2>{usageText('plugin_usage', locale)}</h2>
          <p className="usage-muted">{usageText('usage_subtitle', locale)}</p>
        </div>
        <button
          type="button"
          className={stopped ? 'usage-pause stopped' : 'usage-pause recording'}
          disabled={!granted || !preferences?.allowed}
          title={usageText(stopped ? 'usage_resume_tip' : 'usage_pause_tip', locale)}
          onClick={() => {
            const paused = !preferences?.paused;
            void configure({ paused }).then(
              (next) => next && setNotice(usageText(paused ? 'usage_paused_toast' : 'usage_recording', locale)),
            );
          }}
        >
          <span className="usage-pause-dot" />
          {usageText(stopped ? 'usage_paused' : 'usage_recording', locale)}
        </button>
      </header>
      <div className="usage-controls">
        <div className="usage-tabs" role="tablist">
          {(['day', 'week', 'month'] as UsageView[]).map((v) => (
            <button
              key={v}
              type="button"
              role="tab"
              aria-selected={view === v}
              onClick={() => {
                setView(v);
                setOffset(0);
              }}
            >
              {usageText(`usage_${v}`, locale)}
            </button>
          ))}
        </div>
        <button type="button" aria-label={usageText('usage_prev', locale)} onClick={() => setOffset(offset + 1)}>
          ‹
        </button>
        <span className="usage-period">{periodLabel}</span>
        <button
          type="button"
          aria-label={usageText('usage_next', locale)}
          disabled={offset === 0}
          onClick={() => setOffset(offset - 1)}
        >
          ›
        </button>
      </div>
      {!granted && (
        <div className="usage-banner">{usageText(installed ? 'plugin_disabled' : 'plugin_not_installed', locale)}</div>
      )}
      {granted && preferences && !preferences.allowed && (
        <div className="usage-banner consent">
          <strong>{usageText('usage_consent_title', locale)}</strong>
          <p>{usageText('usage_consent_desc', locale)}</p>
          <button type="button" onClick={() => void configure({ allowed: true, paused: false })}>
            {usageText('usage_consent_allow', locale)}
          </button>
        </div>
      )}
      {notice && (
        <div className="usage-notice" role="status" onClick={() => setNotice(null)}>
          {notice}
        </div>
      )}
      {error && <div className="usage-error">{error}</div>}
      {!shown && !error && <div className="usage-loading" aria-hidden="true" />}
      <UsageFigures
        locale={locale}
        view={view}
        offset={offset}
        current={current}
        previous={previous}
        daysBegun={daysBegun(boundaries, now)}
      />
      <UsageBarChart
        locale={locale}
        view={view}
        period={current}
        classifier={classifier}
        filters={filters}
        setFilters={setFilters}
      />
      {view === 'day' && (
        <UsageDayTimeline
          locale={locale}
          offset={offset}
          timeline={shown?.timeline ?? undefined}
          segments={segments}
          dayStart={dayStart}
          dayEnd={dayEnd}
          filters={filters}
        />
      )}
      <div className="usage-columns">
        <UsageRankedList
          locale={locale}
          view={view}
          period={current}
          before={before}
          filters={filters}
          setFilters={setFilters}
          titlesOn={preferences?.titles ?? false}
          sitesOn={preferences?.sites ?? false}
        />
        <UsageCategoryCard
          locale={locale}
          period={current}
          filters={filters}
          setFilters={setFilters}
          rules={rules}
          classifier={classifier}
          granted={granted}
          saveRules={(next) => {
            if (!store) return;
            try {
              saveUsageRules(store, next);
            } catch (e) {
              setNotice(pluginFailureText(e, locale));
            }
          }}
        />
      </div>
      <div className="usage-card">
        <h3>{usageText('usage_settings', locale)}</h3>
        <UsageRecordingControls
          locale={locale}
          status={status}
          granted={granted}
          configure={configure}
          reload={reload}
        />
        {!stopped && status?.current && (
          <p className="usage-muted">{usageText('usage_now', locale, { app: status.current })}</p>
        )}
        {confirmClear ? (
          <div className="usage-confirm">
            <p>{usageText('usage_clear_confirm', locale)}</p>
            <button type="button" onClick={() => setConfirmClear(false)}>
              {usageText('plugin_cancel', locale)}
            </button>
            <button
              type="button"
              className="destructive"
              onClick={() => {
                setConfirmClear(false);
                service.clear().then(
                  () => {
                    setNotice(usageText('usage_cleared', locale));
                    setData(null);
                    setNow(Date.now());
                  },
                  (e: unknown) => setNotice(pluginFailureText(e, locale)),
                );
              }}
            >
              {usageText('usage_clear', locale)}
            </button>
          </div>
        ) : (
          <button type="button" className="destructive" onClick={() => setConfirmClear(true)}>
            {usageText('usage_clear', locale)}
          </button>
        )}
      </div>
    </section>
  );
}
