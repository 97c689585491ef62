// @vitest-environment jsdom
import { resolve } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderCallbackPage, type PageFiles } from './callbackPage';
import { readPageFiles } from './pageFiles';

// Tests run from web/: the page's files are the core's.
const FILES = readPageFiles(resolve(process.cwd(), '../src/net/oauth/page'));
const CONFIG = /<script type="application\/json" id="integration-config">(.*?)<\/script>/s;

function configOf(page: string): Record<string, unknown> {
  return JSON.parse(CONFIG.exec(page)![1]) as Record<string, unknown>;
}

/** Loads the page into this document at `url` and runs its two scripts, as a browser would. */
function open(url: string, opener: { postMessage: (message: unknown, origin: string) => void } | null) {
  history.replaceState(null, '', url);
  Object.defineProperty(window, 'opener', { value: opener, configurable: true });
  const parsed = new DOMParser().parseFromString(renderCallbackPage(FILES), 'text/html');
  document.documentElement.innerHTML = parsed.documentElement.innerHTML;
  for (const script of document.querySelectorAll('script:not([type])'))
    // The page's own inline scripts, in document order.
    // eslint-disable-next-line @typescript-eslint/no-implied-eval
    (new Function(script.textContent ?? '') as () => void)();
}

describe('web copy of the sign-in result page', () => {
  afterEach(() => {
    Object.defineProperty(window, 'opener', { value: null, configurable: true });
    localStorage.clear();
  });

  it('is the core template with a web-mode configuration in ascending key order', () => {
    const page = renderCallbackPage(FILES);
    expect(page).not.toContain('{{');
    const config = configOf(page);
    expect(Object.keys(config)).toEqual([
      'appearance',
      'icons',
      'locale',
      'messages',
      'mode',
      'provider',
      'status',
      'theme',
    ]);
    expect(config).toMatchObject({ mode: 'web', provider: 'account', locale: null, theme: null });
    const messages = config.messages as Record<'en' | 'zh', Record<string, string>>;
    expect(Object.keys(messages.en)).toHaveLength(13);
    expect(Object.keys(messages.en)).toEqual([...Object.keys(messages.en)].sort());
    expect(messages.zh.integration_received_title).toBe('已收到授权');
    expect(messages.en.integration_invalid_title).toBe('Invalid sign-in response');
    expect(messages.en).not.toHaveProperty('$schema');
    const icons = config.icons as Record<string, string>;
    expect(Object.keys(icons)).toHaveLength(8);
    expect(icons.account).toMatch(/^data:image\/png;base64,iVBORw0KGgo/);
    expect(icons.todoist).toMatch(/^data:image\/svg\+xml;base64,/);
    expect(page).toContain('[data-theme=dracula]');

    // Only the two placeholders differ from the template: there is one page text.
    const css = (JSON.parse(FILES.appearance) as { css: string }).css;
    const back = page.replace(CONFIG.exec(page)![1], '{{config}}').replace(css, '{{theme-css}}');
    expect(back).toBe(FILES.template);
  });

  it('writes every "<" of the configuration as an escape that parses back', () => {
    const files: PageFiles = {
      ...FILES,
      messages: { ...FILES.messages, en: JSON.stringify({ integration_account: '</script><b>you</b>' }) },
    };
    const page = renderCallbackPage(files);
    const text = CONFIG.exec(page)![1];
    expect(text).not.toContain('<');
    expect((configOf(page).messages as { en: Record<string, string> }).en.integration_account).toBe(
      '</script><b>you</b>',
    );
  });

  it.each([
    [
      '/cloud-auth/callback.html?state=account.s1&code=c1',
      true,
      'received',
      { state: 'account.s1', code: 'c1', error: false },
    ],
    [
      '/cloud-auth/callback.html?state=account.s1&error=access_denied',
      true,
      'error',
      { state: 'account.s1', code: null, error: true },
    ],
    [
      '/cloud-auth/callback.html?state=account.s1&code=c1#frag',
      true,
      'error',
      { state: 'account.s1', code: 'c1', error: true },
    ],
    ['/cloud-auth/callback.html?state=account.s1&code=c1', false, 'invalid', undefined],
    ['/cloud-auth/callback.html?code=c1', true, 'invalid', undefined],
    ['/cloud-auth/callback.html?state=account.s1', true, 'invalid', undefined],
  ])('%s (opener %s) shows %s', (url, withOpener, status, posted) => {
    const postMessage = vi.fn();
    open(url, withOpener ? { postMessage } : null);
    expect(document.body.dataset.status).toBe(status);
    expect(document.getElementById('mark')?.textContent).toBe(status === 'received' ? '✓' : '!');
    expect(location.search + location.hash).toBe('');
    if (posted) expect(postMessage).toHaveBeenCalledWith({ type: 'zarp-cloud-auth', ...posted }, location.origin);
    else expect(postMessage).not.toHaveBeenCalled();
    expect(document.body.classList.contains('ready')).toBe(true);
  });

  it('takes the provider from the state and the language from the address, then from the saved choice', () => {
    open('/cloud-auth/callback.html?state=google-calendar.s1&code=c1&locale=zh', { postMessage: vi.fn() });
    expect(document.title).toBe('已收到授权 · Zarp Calendar');
    expect(document.getElementById('description')?.textContent).toContain('Google Calendar');
    expect(document.documentElement.lang).toBe('zh-CN');

    localStorage.setItem('ZARP_INTEGRATION_LOCALE', 'en');
    open('/cloud-auth/callback.html?state=dida.s1&code=c1&locale=fr', { postMessage: vi.fn() });
    expect(document.title).toBe('Authorization received · Zarp Calendar');
    expect(document.getElementById('description')?.textContent).toContain('your account');
  });
});
