// Page zoom of the main window: a fixed list of levels, the stored level and
// the keys and menu commands that step through them.
import { invoke } from '../ipc';
import { WINDOW_CAPABILITY } from './windowService';

export const PAGE_ZOOM_KEY = 'zarp:page-zoom';
export const ZOOM_LEVELS = [0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2] as const;
export const DEFAULT_ZOOM = 1;

export type ZoomStep = 'in' | 'out' | 'reset';

/** The stored level; anything missing, unreadable or off the list counts as 1. */
export function readStoredZoom(storage: () => Storage = () => localStorage): number {
  let text: string | null = null;
  try {
    text = storage().getItem(PAGE_ZOOM_KEY);
  } catch {
    return DEFAULT_ZOOM;
  }
  if (text === null || text.trim() === '') return DEFAULT_ZOOM;
  const value = Number(text);
  return (ZOOM_LEVELS as readonly number[]).includes(value) ? value : DEFAULT_ZOOM;
}

/** One level up or down (staying at either end), or back to 1. */
export function steppedZoom(current: number, step: ZoomStep): number {
  if (step === 'reset') return DEFAULT_ZOOM;
  const levels = ZOOM_LEVELS as readonly number[];
  let index = levels.indexOf(current);
  if (index < 0) index = levels.indexOf(DEFAULT_ZOOM);
  const next = step === 'in' ? Math.min(levels.length - 1, index + 1) : Math.max(0, index - 1);
  return levels[next];
}

type KeyPress = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>;

/** The zoom step a key press asks for: Command or Control held, Alt not. */
export function zoomStepOfKey(press: KeyPress): ZoomStep | null {
  if (!(press.ctrlKey || press.metaKey) || press.altKey) return null;
  switch (press.key) {
    case '=':
    case '+':
      return 'in';
    case '-':
    case '_':
      return 'out';
    case '0':
      return 'reset';
    default:
      return null;
  }
}

export function zoomStepOfMenuCommand(command: string): ZoomStep | null {
  if (command === 'zoom-in') return 'in';
  if (command === 'zoom-out') return 'out';
  if (command === 'zoom-reset') return 'reset';
  return null;
}

export interface PageZoomDeps {
  storage?: () => Storage;
  root?: HTMLElement;
  /** Asks the shell to zoom the web view; failures are the caller's to ignore. */
  setWebviewZoom?: (level: number) => Promise<unknown>;
}

export interface PageZoom {
  level: () => number;
  /** Applies the stored level when it is not 1 (at page start). */
  restore: () => void;
  step: (step: ZoomStep) => void;
  /** Capture-phase key handler: takes the zoom keys, leaves every other press alone. */
  onKeyDown: (event: KeyboardEvent) => void;
}

const shellZoom = (level: number) =>
  invoke('plugin:webview|set_webview_zoom', { value: level }, { capability: WINDOW_CAPABILITY });

export function createPageZoom(deps: PageZoomDeps = {}): PageZoom {
  const storage = deps.storage ?? (() => localStorage);
  const root = deps.root ?? document.documentElement;
  const setWebviewZoom = deps.setWebviewZoom ?? shellZoom;
  let current = DEFAULT_ZOOM;

  function apply(level: number) {
    current = level;
    try {
      storage().setItem(PAGE_ZOOM_KEY, String(level));
    } catch {
      // Storage denied: the level still holds for this page.
    }
    root.style.setProperty('--page-zoom', String(level));
    setWebviewZoom(level).catch(() => undefined);
  }

  function step(kind: ZoomStep) {
    const next = steppedZoom(current, kind);
    if (next !== current) apply(next);
  }

  return {
    level: () => current,
    restore() {
      const stored = readStoredZoom(storage);
      if (stored !== DEFAULT_ZOOM) apply(stored);
    },
    step,
    onKeyDown(event) {
      const kind = zoomStepOfKey(event);
      if (!kind) return;
      event.preventDefault();
      event.stopPropagation();
      step(kind);
    },
  };
}
