// The page theme: kept under "zarp-calendar:theme", "auto" following the
// system's dark mode. The same steps run from the head script before the first
// render (themeBoot.ts) and from the root of every page.
export const THEME_KEY = 'zarp-calendar:theme';

/** The front end's themes and whether each is dark. Later themes join here. */
export const THEMES = {
  default: { dark: false },
  'default-dark': { dark: true },
} as const;

export type ConcreteTheme = keyof typeof THEMES;
export type ThemeName = 'auto' | ConcreteTheme;

const DARK_QUERY = '(prefers-color-scheme: dark)';

export function isThemeName(value: unknown): value is ThemeName {
  return value === 'auto' || (typeof value === 'string' && Object.prototype.hasOwnProperty.call(THEMES, value));
}

export function readStoredTheme(storage: () => Storage = () => localStorage): ThemeName {
  try {
    const value = storage().getItem(THEME_KEY);
    return isThemeName(value) ? value : 'auto';
  } catch {
    return 'auto';
  }
}

export function resolveTheme(theme: ThemeName, systemDark: boolean): ConcreteTheme {
  if (theme !== 'auto') return theme;
  return systemDark ? 'default-dark' : 'default';
}

export function isDarkTheme(theme: ConcreteTheme): boolean {
  return THEMES[theme].dark;
}

export function systemPrefersDark(win: Window = window): boolean {
  return typeof win.matchMedia === 'function' && win.matchMedia(DARK_QUERY).matches;
}

/** `data-theme` names the theme ("default" has none); dark themes add the class "dark". */
export function applyTheme(root: HTMLElement, theme: ConcreteTheme): void {
  if (theme === 'default') root.removeAttribute('data-theme');
  else root.setAttribute('data-theme', theme);
  root.classList.toggle('dark', isDarkTheme(theme));
}

export function applyStoredTheme(win: Window = window): ConcreteTheme {
  const theme = resolveTheme(
    readStoredTheme(() => win.localStorage),
    systemPrefersDark(win),
  );
  applyTheme(win.document.documentElement, theme);
  return theme;
}

/**
 * Applies the theme now and again whenever another window changes the stored
 * theme or, while it is "auto", the system's dark mode changes.
 */
export function followTheme(win: Window = window): () => void {
  const reapply = () => void applyStoredTheme(win);
  const onStorage = (event: StorageEvent) => {
    if (event.key === THEME_KEY || event.key === null) reapply();
  };
  const onSystemChange = () => {
    if (readStoredTheme(() => win.localStorage) === 'auto') reapply();
  };
  reapply();
  win.addEventListener('storage', onStorage);
  const media = typeof win.matchMedia === 'function' ? win.matchMedia(DARK_QUERY) : undefined;
  media?.addEventListener?.('change', onSystemChange);
  return () => {
    win.removeEventListener('storage', onStorage);
    media?.removeEventListener?.('change', onSystemChange);
  };
}
