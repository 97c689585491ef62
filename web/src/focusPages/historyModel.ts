// The focus timer's history as its page lists it: each operation's changes
// as a term with a before and an after value. Only focus records, the
// settings and the timer are listed.
import { readSettings, readTimer } from '../plugins/builtin/pomodoro';
import { isFocusChange, type PluginOperation } from '../plugins/operations';
import type { Locale } from '../shell/i18n';
import { focusDurationText } from './pomodoroModel';
import { pageText } from './texts';

export interface ChangeLine {
  term: string;
  before: string;
  after: string;
}

function settingsText(value: unknown): string {
  const { focus, shortBreak, longBreak } = readSettings(value);
  return `${focus} / ${shortBreak} / ${longBreak}`;
}

function timerText(value: unknown, locale: Locale, absent: 'plugin_ready' | 'plugin_finished'): string {
  const timer = readTimer(value);
  if (!timer) return pageText(absent, locale);
  return pageText(timer.status === 'paused' ? 'paused' : 'plugin_running', locale);
}

export function changeLines(operation: PluginOperation, locale: Locale): ChangeLine[] {
  const units = { seconds: pageText('plugin_seconds', locale), minutes: pageText('plugin_minutes', locale) };
  const lines: ChangeLine[] = [];
  for (const change of operation.changes) {
    if (isFocusChange(change)) {
      const title = (typeof change.after.title === 'string' && change.after.title) || pageText('plugin_focus', locale);
      lines.push({
        term: pageText('plugin_records', locale),
        before: pageText('plugin_no_record', locale),
        after: `${title} · ${focusDurationText(Number(change.after.durationMs) || 0, locale, units)}`,
      });
    } else if (change.key === 'settings') {
      lines.push({
        term: pageText('plugin_settings', locale),
        before: settingsText(change.before),
        after: `${settingsText(change.after)} ${units.minutes}`,
      });
    } else if (change.key === 'timer') {
      lines.push({
        term: pageText('pomodoro', locale),
        before: timerText(change.before, locale, 'plugin_ready'),
        after: timerText(change.after, locale, 'plugin_finished'),
      });
    }
  }
  return lines;
}
