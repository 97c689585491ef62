// The outline beside note, task and daily pages: offered while the outline
// plugin is active, shown while the user chose to show it. A click scrolls to
// the heading; the heading being read is marked.
import { useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { fixed, messageText, type Locale } from '../../shell/i18n';
import type { Workspace } from '../../workspace/workspace';
import { pluginContributions } from '../api';
import { OUTLINE_EVENT, activeHeading, headingsOf, outlineShown, setOutlineShown } from './outlineModel';
import './outline.css';

const TEXTS = {
  show: fixed('Show Outline', '显示大纲'),
  hide: fixed('Hide Outline', '隐藏大纲'),
  title: fixed('Outline', '大纲'),
};

const subscribeShown = (listener: () => void) => {
  window.addEventListener(OUTLINE_EVENT, listener);
  return () => window.removeEventListener(OUTLINE_EVENT, listener);
};

function scrollAreaOf(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') return node;
  }
  return null;
}

const blockElement = (id: string) =>
  [...document.querySelectorAll<HTMLElement>('[data-block-id]')].find((element) => element.dataset.blockId === id);

export function OutlinePanel({
  workspace,
  blocks,
  locale,
}: {
  workspace: Workspace;
  blocks: readonly { id: string; type: string; text: string }[];
  locale: Locale;
}) {
  const { store } = workspace;
  const plugins = useSyncExternalStore(store.subscribe, () => store.getState().plugins);
  const offered = useMemo(
    () => pluginContributions(plugins, 'page-panel').some((c) => c.contribution.component === 'outline'),
    [plugins],
  );
  const shown = useSyncExternalStore(subscribeShown, () => outlineShown());
  const headings = useMemo(() => headingsOf(blocks), [blocks]);
  const [active, setActive] = useState<string | null>(null);

  useEffect(() => {
    if (!offered || !shown || headings.length === 0) return undefined;
    const update = () => {
      const first = blockElement(headings[0].id);
      const area = first ? scrollAreaOf(first) : null;
      const areaTop = area ? area.getBoundingClientRect().top : 0;
      const tops = headings.flatMap((h) => {
        const element = blockElement(h.id);
        return element ? [{ id: h.id, top: element.getBoundingClientRect().top }] : [];
      });
      setActive(activeHeading(tops, areaTop));
    };
    update();
    document.addEventListener('scroll', update, true);
    return () => document.removeEventListener('scroll', update, true);
  }, [offered, shown, headings]);

  if (!offered) return null;
  const toggle = (
    <button type="button" className="outline-toggle" onClick={() => setOutlineShown(!shown)}>
      {messageText(shown ? TEXTS.hide : TEXTS.show, locale)}
    </button>
  );
  if (!shown) return <aside className="outline-panel outline-hidden">{toggle}</aside>;
  return (
    <aside className="outline-panel" aria-label={messageText(TEXTS.title, locale)}>
      {toggle}
      <ol>
        {headings.map((h) => (
          <li key={h.id} className={`outline-level-${h.level}`} data-active={h.id === active || undefined}>
            <button type="button" onClick={() => blockElement(h.id)?.scrollIntoView({ block: 'start' })}>
              {h.text}
            </button>
          </li>
        ))}
      </ol>
    </aside>
  );
}
