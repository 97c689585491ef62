// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { PRODUCT_NAME } from './productName';
import { markStartFrame, START_FRAME_ATTRIBUTE } from './startFrame';

afterEach(() => {
  delete window.__ZARP_INTERNALS__;
  document.documentElement.removeAttribute(START_FRAME_ATTRIBUTE);
});

const pageAt = (pathname: string) => ({ location: { pathname } as Location, document });

describe('markStartFrame', () => {
  it.each([
    ['main at the entry document', 'main', '/index.html', true],
    ['main at the calendar', 'main', '/', true],
    ['main opened on another page', 'main', '/notes', false],
    ['the tray panel', 'tray', '/tray', false],
    ['the guide', 'onboarding', '/onboarding', false],
    ['a plain web page', undefined, '/', false],
  ])('%s: shown %s', (_, label, pathname, shown) => {
    if (label) window.__ZARP_INTERNALS__ = { label, invokeKey: 'k', onEvent: null, onChannel: null };
    expect(markStartFrame(pageAt(pathname))).toBe(shown);
    expect(document.documentElement.hasAttribute(START_FRAME_ATTRIBUTE)).toBe(shown);
  });

  it('is the header the layout renders, with the product name', () => {
    const html = readFileSync(resolve(__dirname, '../../index.html'), 'utf8');
    const page = new DOMParser().parseFromString(html, 'text/html');
    const frame = page.querySelector('#root > .start-frame[aria-hidden="true"]');
    const name = frame?.querySelector('.workspace > header.workspace-header[data-zarp-drag-region] > h1.product-name');
    expect(name?.textContent).toBe(PRODUCT_NAME);
    // The layout's own root carries the id; the frame must not, or a wait for it would end on the frame.
    expect(frame?.querySelector('#app-root')).toBeNull();
  });
});
