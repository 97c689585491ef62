// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { isSmallWindowRoute, keepsContextMenu, suppressContextMenu } from './pageBehaviours';

function tree(html: string) {
  const host = document.createElement('div');
  host.innerHTML = html;
  document.body.append(host);
  return host;
}

describe('context menu', () => {
  it.each([
    ['<input id="t">', true],
    ['<textarea id="t"></textarea>', true],
    ['<div contenteditable="true"><p><b id="t">x</b></p></div>', true],
    ['<div contenteditable=""><span id="t">x</span></div>', true],
    ['<div contenteditable="true"><span contenteditable="false"><i id="t">x</i></span></div>', false],
    ['<p><span id="t">plain text</span></p>', false],
  ])('%s keeps the system menu: %s', (html, keeps) => {
    const host = tree(html);
    const target = host.querySelector('#t')!;
    expect(keepsContextMenu(target)).toBe(keeps);
    const stop = suppressContextMenu();
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    target.dispatchEvent(event);
    stop();
    expect(event.defaultPrevented).toBe(!keeps);
    host.remove();
  });
});

describe('routes of small windows', () => {
  it.each([
    ['/tray', true],
    ['/onboarding', true],
    ['/', false],
    ['/projects', false],
    ['/trayish', false],
  ])('%s: %s', (path, small) => expect(isSmallWindowRoute(path)).toBe(small));
});
