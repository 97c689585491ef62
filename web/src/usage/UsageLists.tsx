// The usage page's ranked lists (apps, window titles, sites) and its
// category card with the rules editor.
import { useEffect, useState } from 'react';
import type { Locale } from '../shell/i18n';
import { categories, categoryColors, ruleKeys, type Category, type CategoryRules, type Classifier } from './categories';
import { itemChange, type AggregatedPeriod, type UsageItem, type UsageView } from './aggregate';
import type { Filters } from './UsageChart';
import { durationText, usageText, type UsageMessageKey } from './texts';

const LIST_LENGTH = 8;
const LISTED_CATEGORY_MS = 30_000;
type Tab = 'app' | 'title' | 'site';
const categoryName = (c: Category, locale: Locale) => usageText(`usage_cat_${c}` as UsageMessageKey, locale);
const compareWord: Record<UsageView, UsageMessageKey> = {
  day: 'usage_cmp_day',
  week: 'usage_cmp_week',
  month: 'usage_cmp_month',
};

export function UsageRankedList(props: {
  locale: Locale;
  view: UsageView;
  period?: AggregatedPeriod;
  before: Map<string, number>;
  filters: Filters;
  setFilters: (f: Filters) => void;
  titlesOn: boolean;
  sitesOn: boolean;
}) {
  const { locale, view, period, before, filters, setFilters, titlesOn, sitesOn } = props;
  const [tab, setTab] = useState<Tab>('app');
  const [showAll, setShowAll] = useState(false);
  useEffect(() => setShowAll(false), [tab]);
  const source = tab === 'app' ? period?.apps : tab === 'title' ? period?.titles : period?.sites;
  const items = (source ?? []).filter(
    (i) =>
      (!filters.category || i.category === filters.category) &&
      (tab !== 'title' || !filters.app || i.app === filters.app),
  );
  const shown = showAll ? items : items.slice(0, LIST_LENGTH);
  const first = items[0]?.ms ?? 1;
  const empty =
    tab === 'title' && !titlesOn ? 'usage_titles_off' : tab === 'site' && !sitesOn ? 'usage_sites_off' : 'usage_empty';
  const row = (item: UsageItem) => {
    const change = itemChange(item.ms, before.get(item.key));
    const initial = Array.from(tab === 'title' ? item.app : item.label)[0]?.toUpperCase() ?? '?';
    return (
      <li
        key={item.key}
        className={tab === 'app' && filters.app === item.label ? 'selected' : undefined}
        onClick={() =>
          tab === 'app' && setFilters({ category: null, app: filters.app === item.label ? null : item.label })
        }
      >
        <span className="usage-initial" style={{ background: categoryColors[item.category] }}>
          {initial}
        </span>
        <span className="usage-item-text">
          <span className="usage-item-label">{item.label}</span>
          <span className="usage-muted">{tab === 'title' ? item.app : categoryName(item.category, locale)}</span>
          <span className="usage-item-bar" style={{ width: `${(item.ms / first) * 100}%` }} />
        </span>
        <span className="usage-item-ms">{durationText(item.ms, locale)}</span>
        <span className="usage-item-change">
          {change.kind === 'new' ? usageText('usage_new', locale) : `${change.arrow}${change.percent}%`}
        </span>
      </li>
    );
  };
  return (
    <div className="usage-card usage-list-card">
      <div className="usage-card-head">
        <div className="usage-tabs" role="tablist">
          {(['app', 'title', 'site'] as Tab[]).map((t) => (
            <button key={t} type="button" role="tab" aria-selected={tab === t} onClick={() => setTab(t)}>
              {usageText(`usage_tab_${t}` as UsageMessageKey, locale)}
            </button>
          ))}
        </div>
        <span className="usage-muted">
          {filters.category ? `${categoryName(filters.category, locale)} · ` : ''}
          {usageText('usage_list_sub', locale, { count: items.length, period: usageText(compareWord[view], locale) })}
        </span>
      </div>
      {items.length === 0 ? (
        <p className="usage-muted">{usageText(empty, locale)}</p>
      ) : (
        <ol className="usage-items">{shown.map(row)}</ol>
      )}
      {items.length > LIST_LENGTH && (
        <button type="button" className="usage-link" onClick={() => setShowAll(!showAll)}>
          {showAll ? usageText('usage_collapse', locale) : usageText('usage_show_all', locale, { count: items.length })}
        </button>
      )}
    </div>
  );
}

export function UsageCategoryCard(props: {
  locale: Locale;
  period?: AggregatedPeriod;
  filters: Filters;
  setFilters: (f: Filters) => void;
  rules: CategoryRules;
  classifier: Classifier;
  granted: boolean;
  saveRules: (rules: CategoryRules | null) => void;
}) {
  const { locale, period, filters, setFilters, rules, classifier, granted, saveRules } = props;
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(rules);
  useEffect(() => setDraft(rules), [rules]);
  const total = period?.total ?? 0;
  const listed = categories.filter((c) => (period?.byCategory[c] ?? 0) >= LISTED_CATEGORY_MS);
  return (
    <div className="usage-card usage-category-card">
      <h3>{usageText('usage_categories', locale)}</h3>
      {total > 0 && (
        <div className="usage-strip">
          {categories.map((c) => (
            <div key={c} style={{ flexGrow: period!.byCategory[c], background: categoryColors[c] }} />
          ))}
        </div>
      )}
      {listed.length === 0 ? (
        <p className="usage-muted">{usageText('usage_empty', locale)}</p>
      ) : (
        <ul className="usage-category-list">
          {listed.map((c) => (
            <li
              key={c}
              className={filters.category === c ? 'selected' : undefined}
              onClick={() => setFilters({ category: filters.category === c ? null : c, app: null })}
            >
              <span className="usage-dot" style={{ background: categoryColors[c] }} />
              <span className="usage-item-label">{categoryName(c, locale)}</span>
              <span>{durationText(period!.byCategory[c], locale)}</span>
              <span className="usage-muted">{Math.round((period!.byCategory[c] / total) * 100)}%</span>
            </li>
          ))}
        </ul>
      )}
      <p className="usage-hint">{usageText('usage_cat_hint', locale)}</p>
      <button type="button" className="usage-link" onClick={() => setEditing(!editing)}>
        {usageText(editing ? 'usage_rules_hide' : 'usage_rules_edit', locale)}
      </button>
      {editing && (
        <div className="usage-rules">
          <p className="usage-hint">{usageText('usage_rules_hint', locale)}</p>
          {ruleKeys.map((key) => {
            const invalid = classifier.invalid.includes(key);
            return (
              <label key={key}>
                <span>{categoryName(key, locale)}</span>
                <input
                  className={invalid ? 'invalid' : undefined}
                  aria-invalid={invalid}
                  title={invalid ? usageText('usage_rule_invalid', locale) : undefined}
                  disabled={!granted}
                  value={draft[key]}
                  onChange={(e) => setDraft({ ...draft, [key]: e.target.value })}
                  onBlur={() => draft[key] !== rules[key] && saveRules(draft)}
                />
              </label>
            );
          })}
          <button type="button" disabled={!granted} onClick={() => saveRules(null)}>
            {usageText('usage_rules_reset', locale)}
          </button>
        </div>
      )}
    </div>
  );
}
