// The focus timer (a pomodoro timer): a plugin that comes with the front end.
// Its timer is what the island, the tray and the timebox "start focus"
// action show and steer. Commands throw their error code as the message.
import type {
  BuiltInPlugin,
  CalendarTarget,
  PluginContext,
  PluginManifest,
  PluginProjection,
  PluginView,
} from '../types';
import { PLUGIN_PUBLISHER } from './publisher';

export const FOCUS_TIMER_ID = 'zarp.pomodoro';

export const focusTimerManifest: PluginManifest = {
  id: FOCUS_TIMER_ID,
  version: '1.0.0',
  apiVersion: 2,
  runtime: { kind: 'bundled', entry: FOCUS_TIMER_ID },
  hostApi: { min: 2, max: 2 },
  commands: [
    'settings',
    'duration',
    'start',
    'short',
    'reset',
    'skip',
    'pause',
    'resume',
    'finish',
    'complete',
    'cancel',
  ],
  platforms: ['web', 'desktop'],
  permissions: ['storage', 'focus.record'],
  optionalPermissions: ['calendar.read', 'menu-bar'],
  aiTools: ['read_focus'],
  publisher: PLUGIN_PUBLISHER,
  contributions: [
    { id: 'page', surface: 'page', component: 'pomodoro', commands: [] },
    {
      id: 'timebox',
      surface: 'timebox-action',
      component: 'start-focus',
      permission: 'calendar.read',
      commands: ['start'],
    },
    {
      id: 'island',
      surface: 'island',
      component: 'focus-timer',
      permission: 'menu-bar',
      commands: ['start', 'short', 'pause', 'resume', 'finish', 'settings', 'duration'],
    },
    {
      id: 'tray',
      surface: 'tray',
      component: 'focus-timer',
      permission: 'menu-bar',
      commands: ['pause', 'resume', 'finish'],
    },
    { id: 'read-focus', surface: 'ai-tool', component: 'read-focus', commands: [] },
  ],
};

export type TimerMode = 'focus' | 'short-break' | 'long-break';
const MODES: readonly string[] = ['focus', 'short-break', 'long-break'];
const PROVIDERS: readonly string[] = ['local', 'apple', 'google', 'outlook'];

export interface FocusSettings {
  focus: number;
  shortBreak: number;
  longBreak: number;
}
export const DEFAULT_FOCUS_SETTINGS: FocusSettings = { focus: 25, shortBreak: 5, longBreak: 15 };

/** The calendar target a timer is linked to, as the host gave it. */
export interface FocusTarget {
  id: string;
  identity?: string;
  taskId?: string;
  title: string;
  date: string;
  provider: string;
}

export interface FocusTimer {
  id: string;
  title: string;
  mode: TimerMode;
  status: 'running' | 'paused';
  startedAt: number;
  segmentStartedAt: number | null;
  elapsedMs: number;
  durationMs: number;
  target?: FocusTarget;
}

export interface FocusResult {
  id: string;
  mode: TimerMode;
  title: string;
  target: FocusTarget | null;
  durationMs: number;
  endedAt: number;
  nextMode: TimerMode;
}

export interface FocusRecord {
  id: string;
  title: string;
  target: FocusTarget | null;
  startedAt: number;
  endedAt: number;
  durationMs: number;
  plannedMs: number;
  outcome: 'completed' | 'ended';
  /** Set by the host when it keeps the record. */
  pluginId?: string;
}

export interface FocusState {
  timer: FocusTimer | null;
  settings: FocusSettings;
  lastResult: FocusResult | null;
  records: FocusRecord[];
}

export interface FocusProjection extends PluginProjection {
  focus: FocusState;
  due?: { at: number; command: 'complete' };
}

const MIN_DURATION_MS = 60_000;
const MAX_DURATION_MS = 10_800_000;
const SHORT_MINUTES = 5;
const MIN_RECORDED_MS = 1_000;
const TITLE_LIMIT = 200;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isCount = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v >= 0;
export const validMinutes = (v: unknown): v is number =>
  Number.isInteger(v) && (v as number) >= 1 && (v as number) <= 180;

function fail(code: string): never {
  throw new Error(code);
}

export function readSettings(value: unknown): FocusSettings {
  const stored = isObject(value) ? value : {};
  const pick = (key: keyof FocusSettings) => (validMinutes(stored[key]) ? stored[key] : DEFAULT_FOCUS_SETTINGS[key]);
  return { focus: pick('focus'), shortBreak: pick('shortBreak'), longBreak: pick('longBreak') };
}

function readTarget(value: unknown): FocusTarget | undefined {
  if (!isObject(value)) return undefined;
  const { id, title, date, provider } = value;
  if (typeof id !== 'string' || typeof title !== 'string' || typeof date !== 'string') return undefined;
  if (typeof provider !== 'string' || !PROVIDERS.includes(provider)) return undefined;
  const target: FocusTarget = { id, title, date, provider };
  if (typeof value.identity === 'string') target.identity = value.identity;
  if (typeof value.taskId === 'string') target.taskId = value.taskId;
  return target;
}

function focusTargetOf(target: CalendarTarget): FocusTarget {
  const provider = PROVIDERS.includes(target.provider) ? target.provider : 'local';
  const linked: FocusTarget = {
    id: target.id,
    identity: target.identity,
    title: target.title,
    date: target.date,
    provider,
  };
  if (target.taskId !== undefined) linked.taskId = target.taskId;
  return linked;
}

/** A stored timer that breaks any rule reads as no timer. */
export function readTimer(value: unknown): FocusTimer | null {
  if (!isObject(value)) return null;
  const { id, title, mode, status, startedAt, segmentStartedAt, elapsedMs, durationMs } = value;
  if (typeof id !== 'string' || id === '' || typeof title !== 'string') return null;
  if (typeof mode !== 'string' || !MODES.includes(mode)) return null;
  if (status !== 'running' && status !== 'paused') return null;
  if (!isCount(startedAt) || !isCount(elapsedMs) || !isCount(durationMs)) return null;
  if (durationMs < MIN_DURATION_MS || durationMs > MAX_DURATION_MS || elapsedMs > durationMs) return null;
  if (status === 'running' ? !isCount(segmentStartedAt) : segmentStartedAt !== null) return null;
  const timer: FocusTimer = {
    id,
    title,
    mode: mode as TimerMode,
    status,
    startedAt,
    segmentStartedAt: segmentStartedAt as number | null,
    elapsedMs,
    durationMs,
  };
  const target = readTarget(value.target);
  if (target) timer.target = target;
  return timer;
}

export function elapsedOf(timer: FocusTimer, now: number): number {
  const running = timer.status === 'running' ? Math.max(0, now - (timer.segmentStartedAt ?? now)) : 0;
  return Math.min(timer.durationMs, timer.elapsedMs + running);
}

export function dueOf(timer: FocusTimer): number | null {
  return timer.status === 'running' ? (timer.segmentStartedAt ?? 0) + timer.durationMs - timer.elapsedMs : null;
}

function readResult(value: unknown): FocusResult | null {
  return isObject(value) && typeof value.id === 'string' ? (value as unknown as FocusResult) : null;
}

/** Ends the timer: records the focus and stores the last result. */
function endTimer(ctx: PluginContext, timer: FocusTimer, complete: boolean): void {
  const now = ctx.now();
  const elapsed = elapsedOf(timer, now);
  if (complete && !(timer.status === 'running' && elapsed >= timer.durationMs)) return;
  const endedAt = complete ? (dueOf(timer) ?? now) : now;
  const target = timer.target ?? null;
  if (timer.mode === 'focus' && elapsed >= MIN_RECORDED_MS) {
    ctx.recordFocus({
      id: timer.id,
      title: timer.title,
      target,
      startedAt: timer.startedAt,
      endedAt,
      durationMs: elapsed,
      plannedMs: timer.durationMs,
      outcome: elapsed === timer.durationMs ? 'completed' : 'ended',
    });
  }
  ctx.write('timer', null);
  ctx.write('lastResult', {
    id: timer.id,
    mode: timer.mode,
    title: timer.title,
    target,
    durationMs: elapsed,
    endedAt,
    nextMode: complete && timer.mode === 'focus' ? 'short-break' : 'focus',
  } satisfies FocusResult);
}

function startTimer(ctx: PluginContext, command: 'start' | 'short', args: Record<string, unknown>): void {
  if (args.minutes !== undefined && args.minutes !== null && !validMinutes(args.minutes))
    fail('plugin_duration_invalid');
  const mode = args.mode ?? 'focus';
  if (typeof mode !== 'string' || !MODES.includes(mode)) fail('plugin_invalid_command');
  const settings = readSettings(ctx.read('settings'));
  const settingsMinutes =
    mode === 'focus' ? settings.focus : mode === 'short-break' ? settings.shortBreak : settings.longBreak;
  const minutes = command === 'short' ? SHORT_MINUTES : validMinutes(args.minutes) ? args.minutes : settingsMinutes;
  const target =
    typeof args.targetId === 'string' && args.targetId !== '' ? focusTargetOf(ctx.target(args.targetId)) : undefined;
  const title =
    target?.title ?? (typeof args.title === 'string' ? [...args.title.trim()].slice(0, TITLE_LIMIT).join('') : '');
  const now = ctx.now();
  const timer: FocusTimer = {
    id: ctx.id(),
    mode: mode as TimerMode,
    title,
    status: 'running',
    startedAt: now,
    segmentStartedAt: now,
    elapsedMs: 0,
    durationMs: minutes * 60_000,
  };
  if (target) timer.target = target;
  ctx.write('timer', timer);
  ctx.write('lastResult', null);
}

export function execute(ctx: PluginContext, command: string, args: Record<string, unknown> = {}): void {
  const timer = readTimer(ctx.read('timer'));
  const needTimer = (): FocusTimer => timer ?? fail('plugin_timer_missing');
  switch (command) {
    case 'settings': {
      const { focus, shortBreak, longBreak } = args;
      if (!validMinutes(focus) || !validMinutes(shortBreak) || !validMinutes(longBreak))
        fail('plugin_duration_invalid');
      ctx.write('settings', { focus, shortBreak, longBreak });
      return;
    }
    case 'start':
      if (timer) fail('plugin_timer_active');
      return startTimer(ctx, 'start', args);
    case 'short': {
      if (!timer || timer.status !== 'paused' || timer.mode !== 'focus') fail('plugin_timer_missing');
      endTimer(ctx, timer, false);
      return startTimer(ctx, 'short', args);
    }
    case 'reset':
      if (!timer) return;
      ctx.write('timer', {
        ...timer,
        id: ctx.id(),
        status: 'paused',
        startedAt: ctx.now(),
        segmentStartedAt: null,
        elapsedMs: 0,
      });
      ctx.write('lastResult', null);
      return;
    case 'skip': {
      const mode = timer?.mode ?? args.mode ?? 'focus';
      if (typeof mode !== 'string' || !MODES.includes(mode)) fail('plugin_invalid_command');
      const skipped = { mode, endedAt: ctx.now(), nextMode: mode === 'focus' ? 'short-break' : 'focus' };
      if (!timer) {
        // Skipping with no timer moves on to the next mode all the same.
        ctx.write('lastResult', skipped);
        return;
      }
      endTimer(ctx, timer, false);
      ctx.write('lastResult', { ...readResult(ctx.read('lastResult')), ...skipped });
      return;
    }
    case 'pause': {
      const t = needTimer();
      if (t.status !== 'running') return;
      const elapsed = elapsedOf(t, ctx.now());
      if (elapsed >= t.durationMs) return endTimer(ctx, t, true);
      ctx.write('timer', { ...t, status: 'paused', segmentStartedAt: null, elapsedMs: elapsed });
      return;
    }
    case 'resume': {
      const t = needTimer();
      if (t.status !== 'paused') return;
      ctx.write('timer', { ...t, status: 'running', segmentStartedAt: ctx.now() });
      return;
    }
    case 'duration': {
      const t = needTimer();
      if (!validMinutes(args.minutes) || args.minutes * 60_000 <= elapsedOf(t, ctx.now()))
        fail('plugin_duration_invalid');
      ctx.write('timer', { ...t, durationMs: args.minutes * 60_000 });
      return;
    }
    case 'finish':
      return endTimer(ctx, needTimer(), false);
    case 'complete':
      if (timer) endTimer(ctx, timer, true);
      return;
    case 'cancel':
      needTimer();
      ctx.write('timer', null);
      return;
    default:
      needTimer();
      fail('plugin_invalid_command');
  }
}

export function project(view: PluginView): FocusProjection {
  const timer = readTimer(view.data.timer);
  const projection: FocusProjection = {
    focus: {
      timer,
      settings: readSettings(view.data.settings),
      lastResult: readResult(view.data.lastResult),
      records: view.focusRecords as unknown as FocusRecord[],
    },
  };
  const due = timer ? dueOf(timer) : null;
  if (due !== null) projection.due = { at: due, command: 'complete' };
  return projection;
}

/** While the plugin is suspended no time counts: a running timer is paused with its time kept. */
export function suspend(values: Record<string, unknown>, now: number): Record<string, unknown> {
  const timer = readTimer(values.timer);
  if (!timer || timer.status !== 'running') return values;
  return { ...values, timer: { ...timer, status: 'paused', segmentStartedAt: null, elapsedMs: elapsedOf(timer, now) } };
}

export const pomodoroPlugin: BuiltInPlugin = { manifest: focusTimerManifest, execute, project, suspend };
