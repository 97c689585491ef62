// The guide's pages: welcome, overview and summary, the accounts step and
// one page per permission, in the onboarding window ("window") or as a
// dialog over the main window ("dialog").
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { currentLocale, messageText, type Locale } from '../shell/i18n';
import { ONBOARDING_PROVIDERS } from '../shell/onboardingWindow';
import { isPermissionKind, type PermissionState } from './permissionClient';
import { isSettled, stepButtonState, type GuideStep } from './guideSteps';
import { accountNames, permissionLabels, permissionText, stepNames, stepPages } from './texts';
import type { PermissionGuide } from './usePermissionGuide';
import './permissionGuide.css';

export const stepColours: Record<GuideStep, string> = {
  notifications: '#ff3b30',
  accounts: '#5856d6',
  location: '#34c759',
  agents: '#af52de',
  accessibility: '#007aff',
  'screen-recording': '#ff2d55',
  microphone: '#ff9500',
  'system-audio': '#30b0c7',
};

export function stepName(step: GuideStep, locale: Locale): string {
  const label = isPermissionKind(step) ? permissionLabels[step].name : stepNames[step];
  return messageText(label, locale);
}

function stateText(state: PermissionState | undefined, locale: Locale): string {
  if (state === 'granted') return permissionText('state_granted', locale);
  if (state === 'unsupported') return permissionText('state_unsupported', locale);
  if (state === 'denied') return permissionText('state_denied', locale);
  return permissionText('state_other', locale);
}

function Tile({ step }: { step: GuideStep }) {
  return (
    <span className="pg-tile" style={{ background: stepColours[step] }} aria-hidden="true">
      {stepName(step, 'en').charAt(0)}
    </span>
  );
}

function Preview({ step, locale }: { step: GuideStep; locale: Locale }) {
  const zh = locale === 'zh';
  switch (step) {
    case 'notifications':
      return (
        <div className="pg-preview pg-banner">
          <strong>{zh ? '产品同步' : 'Product sync'}</strong>
          <span>{(zh ? '10 分钟后开始' : 'Starts in 10 min') + ' · 14:00'}</span>
        </div>
      );
    case 'location':
      return (
        <div className="pg-preview">
          <span className="pg-date">19</span> <span className="pg-pill">17° / 22°</span> {zh ? '成都' : 'Chengdu'}
        </div>
      );
    case 'agents':
      return (
        <div className="pg-preview pg-island">
          <strong>Claude</strong> {zh ? '修复登录页' : 'Fix the login page'} · {zh ? '处理中' : 'Working'}
          <code>$ bun test tests/login.test.ts</code>
          <span>
            <span className="pg-pill">{zh ? '拒绝' : 'Deny'}</span>{' '}
            <span className="pg-pill">{zh ? '允许' : 'Allow'}</span>
          </span>
        </div>
      );
    case 'microphone':
      return (
        <div className="pg-preview pg-recording">
          {zh ? '录音中' : 'Recording'} <span className="pg-level" /> 03:12
        </div>
      );
    case 'system-audio':
      return (
        <div className="pg-preview">
          {zh ? '你' : 'You'} <span className="pg-level" /> Zoom <span className="pg-level" />
        </div>
      );
    case 'screen-recording':
      return <div className="pg-preview">{zh ? '截屏放进记录' : 'Screenshot into the journal'}</div>;
    case 'accessibility':
      return <div className="pg-preview pg-menubar">● ● ▸● ● ● ●</div>;
    default:
      return null;
  }
}

export interface PermissionGuideFlowProps {
  variant: 'window' | 'dialog';
  guide: PermissionGuide;
  onClose: (finished: boolean) => void;
}

const ENTER_SKIP = 'button, a, input, textarea, select, [role="listbox"], [contenteditable="true"]';

export function PermissionGuideFlow({ variant, guide, onClose }: PermissionGuideFlowProps) {
  const [locale, setLocale] = useState<Locale>(currentLocale());
  const t = (key: Parameters<typeof permissionText>[0], vars = {}) => permissionText(key, locale, vars);
  const { page, home, steps, statuses, summary, remaining } = guide;
  const root = useRef<HTMLDivElement>(null);
  const pageRef = useRef<HTMLDivElement>(null);
  const mainAction = useRef<(() => void) | null>(null);
  mainAction.current = null;

  useEffect(() => {
    if (!root.current?.contains(document.activeElement)) pageRef.current?.focus();
  }, [page]);

  const done = steps.length - remaining;
  const somethingGranted = steps.some((s) => statuses[s] === 'granted');
  let body: ReactNode;

  if (page === -2) {
    mainAction.current = () => guide.next(-1);
    body = (
      <>
        <div className="pg-welcome-art" aria-hidden="true">
          <span className="pg-orbit" />
        </div>
        <h1>{t('welcome_title')}</h1>
        <p>{t('welcome_text')}</p>
        <div className="pg-buttons">
          <button type="button" onClick={() => onClose(false)}>
            {t('later')}
          </button>
          <button type="button" className="primary" onClick={() => guide.next(-1)}>
            {t('start')}
          </button>
        </div>
      </>
    );
  } else if (page === -1 || summary) {
    const allDone = remaining === 0;
    if (!allDone) mainAction.current = () => guide.goNext(-1);
    else mainAction.current = () => onClose(true);
    body = (
      <>
        <h1>{summary && allDone ? t('all_set') : t('overview_title')}</h1>
        <p>{summary && !allDone ? t('left_off', { count: remaining }) : t('overview_text')}</p>
        <ul className="pg-list">
          {steps.map((s, index) => {
            const state = statuses[s];
            const right =
              state === 'unsupported' ? (
                <span className="pg-muted">{t('state_unsupported')}</span>
              ) : isSettled(state) ? (
                <span className="pg-check" aria-hidden="true">
                  ✓
                </span>
              ) : (
                <span className="pg-pill">{s === 'accounts' ? t('connect') : t('allow')}</span>
              );
            const stateName = s === 'accounts' && isSettled(state) ? t('connected') : stateText(state, locale);
            return (
              <li key={s}>
                <button
                  type="button"
                  aria-label={`${stepName(s, locale)}, ${stateName}`}
                  onClick={() => guide.go(index)}
                >
                  <Tile step={s} />
                  <span className="pg-row-text">
                    <strong>{stepName(s, locale)}</strong>
                    <small>{messageText(stepPages[s].short, locale)}</small>
                  </span>
                  {right}
                </button>
              </li>
            );
          })}
        </ul>
        <p className="pg-progress">{t('progress', { done, total: steps.length })}</p>
        <div className="pg-buttons">
          {allDone ? (
            <button type="button" className="primary" onClick={() => onClose(true)}>
              {t('done')}
            </button>
          ) : (
            <>
              <button type="button" onClick={() => onClose(summary)}>
                {summary ? t('done') : t('later')}
              </button>
              <button type="button" className="primary" onClick={() => guide.goNext(-1)}>
                {summary || somethingGranted ? t('continue') : t('set_them_up')}
              </button>
            </>
          )}
        </div>
      </>
    );
  } else {
    const step = steps[page];
    const eyebrow = <p className="pg-eyebrow">{t('eyebrow', { current: page + 1, total: steps.length })}</p>;
    const heading = (
      <>
        {eyebrow}
        <h1>{messageText(stepPages[step].title, locale)}</h1>
        <p>{messageText(stepPages[step].text, locale)}</p>
      </>
    );
    if (step === 'accounts') {
      const list = guide.accounts.snapshot?.accounts ?? [];
      const count = list.filter((a) => a.connected).length;
      mainAction.current = () => guide.next(page);
      const column = (prefix: string, title: string) => (
        <section className="pg-accounts-column">
          <h2>{title}</h2>
          <ul className="pg-list">
            {ONBOARDING_PROVIDERS.filter((id) => id.startsWith(prefix)).map((id) => {
              const entry = list.find((a) => a.id === id);
              const name = messageText(accountNames[id], locale);
              const second = entry?.connected
                ? entry.account || t('connected')
                : id === 'calendar:caldav' || id === 'calendar:dida'
                  ? t('read_only')
                  : id === 'todo:reminders'
                    ? t('on_this_mac')
                    : t('two_way');
              return (
                <li key={id}>
                  <button
                    type="button"
                    data-testid={`guide-account-${id}`}
                    data-connected={entry?.connected ? 'true' : 'false'}
                    aria-label={entry?.connected ? `${name}, ${t('connected')}` : `${t('connect')} ${name}`}
                    onClick={() => guide.accounts.connect(id)}
                  >
                    <span className="pg-row-text">
                      <strong>{name}</strong>
                      <small>{second}</small>
                    </span>
                    {entry?.connected ? (
                      <span className="pg-check">✓</span>
                    ) : (
                      <span className="pg-pill">{t('connect')}</span>
                    )}
                  </button>
                </li>
              );
            })}
          </ul>
        </section>
      );
      body = (
        <>
          {heading}
          <div className="pg-accounts">
            {column('calendar:', t('calendars'))}
            {column('todo:', t('todos'))}
          </div>
          <p className="pg-muted">{count > 0 ? t('connected_count', { count }) : t('none_yet')}</p>
          <div className="pg-buttons">
            <button type="button" className="primary" onClick={() => guide.next(page)}>
              {count > 0 ? t('continue') : t('skip')}
            </button>
          </div>
        </>
      );
    } else {
      const state = statuses[step];
      const button = stepButtonState(state, guide.waiting === step);
      const isBusy = guide.busy === step;
      if (button === 'granted') mainAction.current = () => guide.next(page);
      else if (button === 'confirm') mainAction.current = () => guide.confirm(step);
      else if (button !== 'waiting') mainAction.current = () => void guide.ask(step);
      const use = isPermissionKind(step) ? permissionLabels[step].use : stepPages[step].short;
      body = (
        <>
          {heading}
          <div className="pg-card">
            <Preview step={step} locale={locale} />
            <div className="pg-card-row">
              <Tile step={step} />
              <span className="pg-row-text">
                <strong>{stepName(step, locale)}</strong>
                <small>
                  {t('used_for')} · {messageText(use, locale)}
                </small>
              </span>
              <span className={`pg-state pg-state-${state ?? 'unknown'}`}>
                {state === 'granted' ? '✓ ' : ''}
                {stateText(state, locale)}
              </span>
            </div>
          </div>
          {guide.message ? (
            <p role="alert" className="pg-alert">
              {guide.message}
            </p>
          ) : button === 'waiting' || button === 'confirm' ? (
            <p className="pg-muted">{t('waiting_line')}</p>
          ) : null}
          <div className="pg-buttons">
            {button !== 'granted' && (
              <button type="button" onClick={() => guide.next(page)}>
                {t('skip')}
              </button>
            )}
            {button === 'granted' && (
              <button type="button" className="primary" onClick={() => guide.next(page)}>
                {t('continue')}
              </button>
            )}
            {button === 'waiting' && (
              <button type="button" className="primary" disabled>
                <span className="pg-spinner" aria-hidden="true" /> {t('waiting')}
              </button>
            )}
            {button === 'confirm' && (
              <button type="button" className="primary" onClick={() => guide.confirm(step)}>
                {t('confirm')}
              </button>
            )}
            {(button === 'allow' || button === 'settings') && (
              <button type="button" className="primary" disabled={isBusy} onClick={() => void guide.ask(step)}>
                {isBusy && <span className="pg-spinner" aria-hidden="true" />}{' '}
                {button === 'settings' ? t('open_settings') : t('allow')}
              </button>
            )}
          </div>
        </>
      );
    }
  }

  // The dots: home, each step, and (from the welcome page) the overview/summary.
  const dots: { id: string; label: string; to: number; home?: boolean }[] = [
    { id: 'home', label: home === -2 ? t('welcome_title') : t('overview_dot'), to: home, home: true },
    ...steps.map((s, index) => ({ id: s, label: stepName(s, locale), to: index })),
    ...(home === -2 ? [{ id: 'overview', label: t('overview_dot'), to: -1 }] : []),
  ];
  const currentDot = page < 0 ? 0 : summary ? (home === -2 ? dots.length - 1 : 0) : page + 1;

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape' && variant === 'window') {
      event.preventDefault();
      onClose(summary);
    } else if (event.key === 'Enter' && !event.metaKey && !event.altKey && !event.ctrlKey) {
      const target = event.target as HTMLElement;
      if (target.closest?.(ENTER_SKIP)) return;
      if (mainAction.current) {
        event.preventDefault();
        mainAction.current();
      }
    }
  };

  return (
    <div
      ref={root}
      className={`permission-guide pg-${variant}`}
      data-testid="permission-guide"
      data-page={page}
      onKeyDown={onKeyDown}
    >
      <div className="pg-top" data-zarp-drag-region={variant === 'window' ? true : undefined}>
        {page > home && (
          <button type="button" className="pg-back" onClick={guide.back}>
            ‹ {t('back')}
          </button>
        )}
      </div>
      <div className="pg-page" key={page} ref={pageRef} tabIndex={-1}>
        {body}
      </div>
      <div className="pg-bottom">
        <nav className="pg-dots">
          {dots.map((dot, index) => (
            <button
              key={dot.id}
              type="button"
              data-testid={`guide-dot-${dot.id}`}
              aria-label={dot.label}
              aria-current={index === currentDot ? 'step' : undefined}
              className={index === currentDot ? 'pg-dot current' : 'pg-dot'}
              onClick={() => (dot.home ? guide.start(dot.to) : guide.go(dot.to))}
            />
          ))}
        </nav>
        <button
          type="button"
          className="pg-language"
          aria-label={t('language')}
          onClick={() => setLocale(locale === 'zh' ? 'en' : 'zh')}
        >
          {locale === 'zh' ? 'English' : '简体中文'}
        </button>
      </div>
    </div>
  );
}
