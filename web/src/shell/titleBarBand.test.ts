// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { installTitleBarBand } from './titleBarBand';

describe('title bar band', () => {
  let stop: (() => void) | undefined;
  afterEach(() => {
    stop?.();
    document.body.innerHTML = '';
  });

  function setUp() {
    document.body.innerHTML = `
      <header data-zarp-drag-region>
        <h1 id="title">Zarp Calendar</h1>
        <nav><a id="link" href="/x"><span id="inner">Projects</span></a></nav>
        <div data-no-drag><span id="opt-out">search</span></div>
      </header>
      <main id="page">page</main>`;
    const calls: string[] = [];
    stop = installTitleBarBand(document, async (cmd) => {
      calls.push(cmd);
      return null;
    });
    return calls;
  }

  const press = (id: string, detail = 1, button = 0) =>
    document.getElementById(id)!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, detail, button }));

  it('drags the window on a press and zooms on a double click in the band', () => {
    const calls = setUp();
    press('title');
    press('title', 2);
    expect(calls).toEqual(['plugin:window|start_dragging', 'toggle_header_zoom']);
  });

  it('leaves controls, the page and other buttons alone', () => {
    const calls = setUp();
    press('inner');
    press('opt-out');
    press('page');
    press('title', 1, 2);
    press('title', 2, 1);
    expect(calls).toEqual([]);
  });

  it('stops listening when asked', () => {
    const calls = setUp();
    stop?.();
    stop = undefined;
    press('title');
    expect(calls).toEqual([]);
  });
});
