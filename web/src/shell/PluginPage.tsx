// The main window's plugin pages: the page a plugin contributes, by its
// component name, each loaded on demand behind a placeholder.
import { lazy, Suspense, type ComponentType } from 'react';
import { useParams } from 'react-router-dom';
import { fixed, messageText, type Locale, type Message } from './i18n';
import { usageMessages } from '../usage/texts';

const pages: Record<string, ComponentType> = {
  usage: lazy(() => import('../usage/UsagePanel').then((m) => ({ default: () => <m.UsagePanel /> }))),
};

const pageTitles: Record<string, Message> = {
  usage: usageMessages.plugin_usage,
  pomodoro: fixed('Pomodoro', '番茄钟'),
  timeline: fixed('Timeline', '时间线'),
  nanocycle: fixed('Nano-cycle', '微循环'),
};

/** Adds a page to the switch (the pages' own modules call it). */
export function registerPluginPage(component: string, page: ComponentType, title: Message): void {
  pages[component] = page;
  pageTitles[component] = title;
}

export function pluginPageTitle(component: string, locale: Locale): string {
  const title = pageTitles[component];
  return title ? messageText(title, locale) : component;
}

export function PluginPage() {
  const { component = '' } = useParams();
  const Page = pages[component];
  if (!Page) return null;
  return (
    <Suspense fallback={<div className="page-loading" aria-busy="true" />}>
      <Page />
    </Suspense>
  );
}
