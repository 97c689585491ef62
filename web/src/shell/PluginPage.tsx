// The main window's plugin pages: the page a plugin contributes, by its
// component name, each loaded on demand behind a placeholder.
import { lazy, Suspense, type ComponentType } from 'react';
import { useNavigate, useParams } from 'react-router-dom';
import { fixed, messageText, type Locale, type Message } from './i18n';
import { USAGE_PLUGIN_TITLE } from '../usage/pluginTitle';

/** What the main window lends its pages: its settings dialog. */
export interface PageContext {
  openSettings: (section?: string) => void;
}

const UsagePage = lazy(() => import('../usage/UsagePanel').then((m) => ({ default: m.UsagePanel })));
const PomodoroPage = lazy(() => import('../focusPages/PomodoroPanel').then((m) => ({ default: m.PomodoroPanel })));
const TimelinePage = lazy(() => import('../focusPages/TimelinePanel').then((m) => ({ default: m.TimelinePanel })));
const FileRelationsPage = lazy(() =>
  import('../notes/fileRelations/FileRelationsPage').then((m) => ({ default: m.FileRelationsPage })),
);
const NanocyclePage = lazy(() => import('../focusPages/NanocyclePanel').then((m) => ({ default: m.NanocyclePanel })));

function PomodoroRoute() {
  const navigate = useNavigate();
  return <PomodoroPage onMarket={() => navigate('/market')} />;
}

function TimelineRoute() {
  const navigate = useNavigate();
  return (
    <TimelinePage
      onOpen={(entry) =>
        navigate(
          entry.target === 'note'
            ? `/notes?note=${encodeURIComponent(entry.targetId)}`
            : entry.target === 'day'
              ? `/notes?page=${encodeURIComponent(entry.targetId)}`
              : '/projects',
        )
      }
    />
  );
}

function FileRelationsRoute() {
  const navigate = useNavigate();
  return <FileRelationsPage onOpen={(address) => navigate(address)} onMarket={() => navigate('/market')} />;
}

function NanocycleRoute() {
  const navigate = useNavigate();
  return <NanocyclePage onFollow={(date) => navigate(`/notes?page=${encodeURIComponent(date)}`)} />;
}

const pages: Record<string, ComponentType> = {
  usage: () => <UsagePage />,
  pomodoro: PomodoroRoute,
  timeline: TimelineRoute,
  graph: FileRelationsRoute,
  nanocycle: NanocycleRoute,
};

const pageTitles: Record<string, Message> = {
  usage: USAGE_PLUGIN_TITLE,
  pomodoro: fixed('Pomodoro', '番茄钟'),
  timeline: fixed('Timeline', '时间线'),
  graph: fixed('File relations', '文件关系'),
  nanocycle: fixed('Nano-cycle', '微循环'),
};

/** Whether the main window has a page for the component (a plugin's page is offered only once it exists). */
export function hasPluginPage(component: string): boolean {
  return Object.prototype.hasOwnProperty.call(pages, component);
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
