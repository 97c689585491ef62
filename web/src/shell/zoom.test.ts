// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PAGE_ZOOM_KEY, createPageZoom, readStoredZoom, steppedZoom, zoomStepOfKey } from './zoom';

const deniedStorage = () => {
  throw new DOMException('denied', 'SecurityError');
};

function key(k: string, mods: Partial<Record<'ctrlKey' | 'metaKey' | 'altKey', boolean>> = { ctrlKey: true }) {
  return new KeyboardEvent('keydown', { key: k, cancelable: true, bubbles: true, ...mods });
}

function setup(stored?: string) {
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem(PAGE_ZOOM_KEY, stored);
  const root = document.createElement('div');
  const setWebviewZoom = vi.fn(async (_level: number) => undefined);
  const zoom = createPageZoom({ root, setWebviewZoom });
  return { zoom, root, setWebviewZoom };
}

beforeEach(() => localStorage.clear());

describe('stored zoom level', () => {
  it.each([
    [null, 1],
    ['1.25', 1.25],
    ['0.5', 0.5],
    ['2', 2],
    ['1.3', 1], // not a level
    ['2.5', 1],
    ['abc', 1],
    ['', 1],
  ])('%s reads as %s', (stored, level) => {
    if (stored !== null) localStorage.setItem(PAGE_ZOOM_KEY, stored);
    expect(readStoredZoom()).toBe(level);
  });

  it('counts unreadable storage as 1', () => {
    expect(readStoredZoom(deniedStorage)).toBe(1);
  });
});

describe('zoom steps and keys', () => {
  it('steps through the levels and stays at either end', () => {
    expect(steppedZoom(1, 'in')).toBe(1.1);
    expect(steppedZoom(1, 'out')).toBe(0.9);
    expect(steppedZoom(0.67, 'out')).toBe(0.5);
    expect(steppedZoom(2, 'in')).toBe(2);
    expect(steppedZoom(0.5, 'out')).toBe(0.5);
    expect(steppedZoom(1.75, 'reset')).toBe(1);
  });

  it.each([
    ['=', { ctrlKey: true }, 'in'],
    ['+', { metaKey: true }, 'in'],
    ['-', { ctrlKey: true }, 'out'],
    ['_', { ctrlKey: true }, 'out'],
    ['0', { metaKey: true }, 'reset'],
    ['=', { ctrlKey: true, altKey: true }, null],
    ['=', {}, null],
    ['9', { ctrlKey: true }, null],
  ] as const)('%s with %o gives %s', (k, mods, step) => {
    expect(zoomStepOfKey(key(k, mods))).toBe(step);
  });
});

describe('page zoom', () => {
  it('starts at 1 and stores nothing when the stored value is not a level', () => {
    const { zoom, root, setWebviewZoom } = setup('1.3');
    zoom.restore();
    expect(zoom.level()).toBe(1);
    expect(localStorage.getItem(PAGE_ZOOM_KEY)).toBe('1.3');
    expect(root.style.getPropertyValue('--page-zoom')).toBe('');
    expect(setWebviewZoom).not.toHaveBeenCalled();
  });

  it('applies a stored level: variable, web view zoom and storage', () => {
    const { zoom, root, setWebviewZoom } = setup('1.5');
    zoom.restore();
    expect(zoom.level()).toBe(1.5);
    expect(root.style.getPropertyValue('--page-zoom')).toBe('1.5');
    expect(setWebviewZoom).toHaveBeenCalledWith(1.5);
  });

  it('takes the zoom keys, stores each new level and leaves other presses to the page', () => {
    const { zoom, setWebviewZoom } = setup();
    const up = key('=');
    zoom.onKeyDown(up);
    expect(up.defaultPrevented).toBe(true);
    expect(localStorage.getItem(PAGE_ZOOM_KEY)).toBe('1.1');
    zoom.onKeyDown(key('+', { metaKey: true }));
    expect(zoom.level()).toBe(1.25);

    const withAlt = key('=', { ctrlKey: true, altKey: true });
    zoom.onKeyDown(withAlt);
    expect(withAlt.defaultPrevented).toBe(false);
    expect(zoom.level()).toBe(1.25);

    zoom.onKeyDown(key('0'));
    expect(zoom.level()).toBe(1);
    expect(localStorage.getItem(PAGE_ZOOM_KEY)).toBe('1');
    expect(setWebviewZoom.mock.calls.map(([level]) => level)).toEqual([1.1, 1.25, 1]);
  });

  it('at level 2 a step up changes nothing, yet the key is still taken', () => {
    const { zoom, setWebviewZoom } = setup('2');
    zoom.restore();
    setWebviewZoom.mockClear();
    const up = key('+');
    zoom.onKeyDown(up);
    expect(up.defaultPrevented).toBe(true);
    expect(zoom.level()).toBe(2);
    expect(setWebviewZoom).not.toHaveBeenCalled();
  });

  it('ignores a failing shell call and storage that cannot be written', async () => {
    const setWebviewZoom = vi.fn(() => Promise.reject('Command plugin:webview|set_webview_zoom not allowed by ACL'));
    const root = document.createElement('div');
    const zoom = createPageZoom({ root, setWebviewZoom, storage: deniedStorage });
    zoom.restore();
    zoom.step('out');
    await Promise.resolve();
    expect(zoom.level()).toBe(0.9);
    expect(root.style.getPropertyValue('--page-zoom')).toBe('0.9');
  });
});
