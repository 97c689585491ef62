// The timeline plugin's page: status changes of tasks and check boxes by
// month, with kind, project or tag, and text filters, a hundred at a time.
import { useCallback, useMemo, useState, useSyncExternalStore } from 'react';
import { currentLocale, type Locale } from '../shell/i18n';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { pluginData } from '../plugins/host';
import {
  entryLabel,
  filterEntries,
  filterOptions,
  groupByMonth,
  readEntries,
  TIMELINE_PAGE,
  type TimelineEntry,
  type TimelineFilter,
  type TimelineKind,
} from './timelineModel';
import { TIMELINE_PLUGIN_ID, timelineUsable } from './timelinePlugin';
import { pageText, type FocusPageMessageKey } from './texts';
import './focusPages.css';

const DOT_COLOR = { done: '#3a9a5b', doing: '#e0a03a' } as Record<string, string>;

export function TimelinePanel({
  onOpen,
  locale = currentLocale(),
}: {
  onOpen: (entry: TimelineEntry) => void;
  locale?: Locale;
}) {
  const store = useOptionalWorkspace()?.store;
  const subscribe = useCallback((l: () => void) => store?.subscribe(l) ?? (() => {}), [store]);
  const state = useSyncExternalStore(subscribe, () => store?.getState());
  const [filter, setFilter] = useState<TimelineFilter>({ kind: 'all', choice: '', query: '' });
  const [size, setSize] = useState(TIMELINE_PAGE);
  const stored = state ? pluginData(state.plugins, TIMELINE_PLUGIN_ID).entries : undefined;
  const entries = useMemo(() => readEntries(stored), [stored]);
  const filtered = useMemo(() => filterEntries(entries, filter), [entries, filter]);
  const options = useMemo(() => filterOptions(entries), [entries]);
  if (!state) return null;
  const change = (next: Partial<TimelineFilter>) => {
    setFilter({ ...filter, ...next });
    setSize(TIMELINE_PAGE);
  };
  const lang = locale === 'zh' ? 'zh-CN' : 'en-US';
  const exists = (e: TimelineEntry) =>
    e.target === 'day' ||
    (e.target === 'task'
      ? state.tasks.some((t) => t.id === e.targetId)
      : state.notes.some((n) => typeof n === 'object' && n !== null && (n as { id?: unknown }).id === e.targetId));
  const pad = (n: number) => String(n).padStart(2, '0');
  const when = (at: number) => {
    const d = new Date(at);
    return `${d.getMonth() + 1}/${d.getDate()} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  };
  return (
    <section className="focus-page timeline-page" data-testid="timeline-page">
      <header className="focus-header">
        <div>
          <h2>◷ {pageText('plugin_timeline', locale)}</h2>
          <p className="focus-muted">
            {pageText('plugin_timeline_desc', locale)} · {pageText('timeline_count', locale, { count: entries.length })}
          </p>
          {!timelineUsable(state) && <p className="focus-muted">{pageText('timeline_disabled', locale)}</p>}
        </div>
      </header>
      <div className="timeline-filters">
        <div className="focus-tabs" role="tablist">
          {(['all', 'done', 'task', 'todo'] as TimelineKind[]).map((k) => (
            <button
              key={k}
              type="button"
              role="tab"
              aria-selected={filter.kind === k}
              onClick={() => change({ kind: k })}
            >
              {pageText(`timeline_${k}` as FocusPageMessageKey, locale)}
            </button>
          ))}
        </div>
        <select
          aria-label={pageText('timeline_filter', locale)}
          value={filter.choice}
          onChange={(e) => change({ choice: e.target.value })}
        >
          <option value="">{pageText('timeline_filter', locale)}</option>
          {options.map((o) => (
            <option key={o} value={o}>
              {o.startsWith('tag:') ? `#${o.slice(4)}` : o.slice(8)}
            </option>
          ))}
        </select>
        <input
          type="search"
          placeholder={pageText('timeline_search', locale)}
          value={filter.query}
          onChange={(e) => change({ query: e.target.value })}
        />
      </div>
      {filtered.length === 0 ? (
        <p className="focus-muted">{pageText('timeline_empty', locale)}</p>
      ) : (
        groupByMonth(filtered.slice(0, size)).map((group) => (
          <div key={`${group.year}-${group.month}`} className="timeline-month">
            <h3>{new Date(group.year, group.month, 1).toLocaleDateString(lang, { year: 'numeric', month: 'long' })}</h3>
            <ul>
              {group.entries.map((e) => (
                <li key={e.id} className="timeline-entry">
                  <span className="focus-muted timeline-when">{when(e.at)}</span>
                  <span className="timeline-dot" style={{ background: DOT_COLOR[e.status] ?? '#2383e2' }}>
                    {e.status === 'done' ? '✓' : ''}
                  </span>
                  <span className="timeline-label">
                    {pageText(`timeline_${entryLabel(e)}` as FocusPageMessageKey, locale)}
                  </span>
                  <button
                    type="button"
                    className="timeline-title"
                    disabled={!exists(e)}
                    title={exists(e) ? undefined : pageText('timeline_missing', locale)}
                    onClick={() => onOpen(e)}
                  >
                    {e.title}
                  </button>
                  {e.projectName && <span className="focus-chip">{e.projectName}</span>}
                  {e.tags.map((t) => (
                    <span key={t} className="focus-chip">
                      #{t}
                    </span>
                  ))}
                </li>
              ))}
            </ul>
          </div>
        ))
      )}
      {filtered.length > size && (
        <button type="button" onClick={() => setSize(size + TIMELINE_PAGE)}>
          {pageText('timeline_more', locale)}
        </button>
      )}
    </section>
  );
}
