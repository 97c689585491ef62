// The main window's way to the focus timer: a header button while a timer
// exists (its time left, a mark while paused), and the shortcut O while the
// plugin is active.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { clockText } from '../../focusPages/pomodoroModel';
import { fixed, messageText, type Locale } from '../../shell/i18n';
import type { Workspace } from '../../workspace/workspace';
import { createPluginApi, projectPlugin } from '../api';
import { FOCUS_TIMER_ID, elapsedOf, type FocusState } from '../builtin/pomodoro';
import { isPluginActive } from '../host';

const VIEW = fixed('View Pomodoro', '查看番茄钟');
const PAUSED = fixed('Paused', '已暂停');

function editable(target: EventTarget | null): boolean {
  const element = target as HTMLElement | null;
  if (!element?.tagName) return false;
  return element.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(element.tagName);
}

export function PomodoroHeader({ workspace, locale }: { workspace: Workspace; locale: Locale }) {
  const { store } = workspace;
  const plugins = useSyncExternalStore(store.subscribe, () => store.getState().plugins);
  const [now, setNow] = useState(Date.now);
  const active = isPluginActive(plugins, FOCUS_TIMER_ID);
  const timer = active ? (projectPlugin(plugins, FOCUS_TIMER_ID, now)?.focus as FocusState | undefined)?.timer : null;
  const running = timer?.status === 'running';

  useEffect(() => {
    if (!running) return undefined;
    const tick = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(tick);
  }, [running]);

  useEffect(() => {
    if (!active) return undefined;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'o' && event.key !== 'O') return;
      if (event.metaKey || event.ctrlKey || event.altKey || editable(event.target)) return;
      createPluginApi({ store }).openPluginPage(FOCUS_TIMER_ID);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, store]);

  if (!timer) return null;
  return (
    <button
      type="button"
      className="pomodoro-header"
      onClick={() => createPluginApi({ store }).openPluginPage(FOCUS_TIMER_ID)}
    >
      {messageText(VIEW, locale)} {clockText(timer.durationMs - elapsedOf(timer, now))}
      {!running && <span className="pomodoro-paused"> · {messageText(PAUSED, locale)}</span>}
    </button>
  );
}
