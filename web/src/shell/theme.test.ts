// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { THEME_KEY, applyStoredTheme, applyTheme, followTheme, readStoredTheme, resolveTheme } from './theme';

// A system dark mode that the test can switch, as matchMedia reports it.
function fakeSystem(dark: boolean) {
  const listeners = new Set<() => void>();
  const media = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
  };
  vi.stubGlobal('matchMedia', () => media);
  return {
    set(next: boolean) {
      dark = next;
      listeners.forEach((l) => l());
    },
  };
}

const root = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  root.removeAttribute('data-theme');
  root.classList.remove('dark');
});

afterEach(() => vi.unstubAllGlobals());

describe('theme', () => {
  it.each([
    [null, 'auto'],
    ['default-dark', 'default-dark'],
    ['default', 'default'],
    ['solarized', 'auto'],
    ['', 'auto'],
  ])('stored %s reads as %s', (stored, theme) => {
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    expect(readStoredTheme()).toBe(theme);
  });

  it('counts unreadable storage as "auto"', () => {
    expect(
      readStoredTheme(() => {
        throw new DOMException('denied');
      }),
    ).toBe('auto');
  });

  it('resolves "auto" by the system and marks the document', () => {
    expect(resolveTheme('auto', true)).toBe('default-dark');
    expect(resolveTheme('auto', false)).toBe('default');
    expect(resolveTheme('default', true)).toBe('default');
    applyTheme(root, 'default-dark');
    expect(root.getAttribute('data-theme')).toBe('default-dark');
    expect(root.classList.contains('dark')).toBe(true);
    applyTheme(root, 'default');
    expect(root.hasAttribute('data-theme')).toBe(false);
    expect(root.classList.contains('dark')).toBe(false);
  });

  it('follows another window and, while "auto", the system', () => {
    const system = fakeSystem(false);
    const stop = followTheme();
    expect(root.hasAttribute('data-theme')).toBe(false);
    system.set(true);
    expect(root.getAttribute('data-theme')).toBe('default-dark');

    // Another window picks the light theme: the system no longer counts.
    localStorage.setItem(THEME_KEY, 'default');
    window.dispatchEvent(new StorageEvent('storage', { key: THEME_KEY, newValue: 'default' }));
    expect(root.classList.contains('dark')).toBe(false);
    system.set(false);
    system.set(true);
    expect(root.classList.contains('dark')).toBe(false);

    stop();
    localStorage.setItem(THEME_KEY, 'default-dark');
    window.dispatchEvent(new StorageEvent('storage', { key: THEME_KEY, newValue: 'default-dark' }));
    expect(root.classList.contains('dark')).toBe(false);
  });

  it('the head script applies the stored theme the same way', () => {
    fakeSystem(true);
    expect(applyStoredTheme()).toBe('default-dark');
    localStorage.setItem(THEME_KEY, 'default');
    expect(applyStoredTheme()).toBe('default');
    expect(root.hasAttribute('data-theme')).toBe(false);
  });
});
