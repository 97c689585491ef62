// The settings of the pomodoro (three lengths in minutes) and of the time
// blocks (sleep hours), each change sent as the plugin's own command.
import { useState } from 'react';
import type { Locale } from '../../shell/i18n';
import { readSettings, validMinutes, type FocusSettings } from '../builtin/pomodoro';
import { readSleep, SLEEP_HOUR_LABELS } from '../../calendar/blocksLayout';
import { marketText, type MarketMessageKey } from './texts';

type Run = (command: string, args: Record<string, unknown>) => void;

const FIELDS: [keyof FocusSettings, MarketMessageKey][] = [
  ['focus', 'focus'],
  ['shortBreak', 'short_break'],
  ['longBreak', 'long_break'],
];

/** A whole number of minutes from 1 to 180, or null. */
export function parseMinutes(text: string): number | null {
  const value = /^\s*\d+\s*$/.test(text) ? Number(text) : NaN;
  return validMinutes(value) ? value : null;
}

export function PomodoroSettings({
  data,
  locale,
  disabled,
  run,
}: {
  data: Record<string, unknown>;
  locale: Locale;
  disabled: boolean;
  run: Run;
}) {
  const settings = readSettings(data.settings);
  const [drafts, setDrafts] = useState<Partial<Record<keyof FocusSettings, string>>>({});
  const [invalid, setInvalid] = useState(false);
  const commit = (key: keyof FocusSettings) => {
    const draft = drafts[key];
    if (draft === undefined) return;
    setDrafts((d) => ({ ...d, [key]: undefined }));
    const minutes = parseMinutes(draft);
    setInvalid(minutes === null);
    if (minutes !== null && minutes !== settings[key]) run('settings', { ...settings, [key]: minutes });
  };
  return (
    <div className="plugin-fields">
      {FIELDS.map(([key, label]) => (
        <label key={key}>
          <span>{marketText(label, locale)}</span>
          <input
            type="number"
            min={1}
            max={180}
            step={1}
            disabled={disabled}
            value={drafts[key] ?? String(settings[key])}
            onChange={(e) => setDrafts((d) => ({ ...d, [key]: e.target.value }))}
            onBlur={() => commit(key)}
            onKeyDown={(e) => e.key === 'Enter' && commit(key)}
          />
          <span className="market-muted">{marketText('minutes', locale)}</span>
        </label>
      ))}
      <p className="market-muted">{marketText('focus_hint', locale)}</p>
      {invalid && (
        <p className="market-error" role="alert">
          {marketText('minutes_invalid', locale)}
        </p>
      )}
    </div>
  );
}

export function SleepSettings({
  data,
  locale,
  disabled,
  run,
}: {
  data: Record<string, unknown>;
  locale: Locale;
  disabled: boolean;
  run: Run;
}) {
  const sleep = readSleep(data.sleep);
  const picker = (which: 'start' | 'end', label: MarketMessageKey) => (
    <label>
      <span>{marketText(label, locale)}</span>
      <select
        disabled={disabled}
        value={sleep[which]}
        onChange={(e) => run('sleep', { ...sleep, [which]: Number(e.target.value) })}
      >
        {SLEEP_HOUR_LABELS.map((text, hour) => (
          <option key={hour} value={hour}>
            {text}
          </option>
        ))}
      </select>
    </label>
  );
  return (
    <div className="plugin-fields">
      <p>{marketText('sleep_hours', locale)}</p>
      <p className="market-muted">{marketText('sleep_hint', locale)}</p>
      {picker('start', 'bedtime')}
      {picker('end', 'wake_up')}
    </div>
  );
}
