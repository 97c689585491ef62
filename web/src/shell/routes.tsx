import { Suspense, type ComponentType } from 'react';
import { Navigate, type RouteObject } from 'react-router-dom';
import { CalendarPage } from '../pages/CalendarPage';
import { ENTRY_DOCUMENT_PATH } from './entryDocument';
import { lazyNamed } from './lazyNamed';
import { PageRoot } from './PageRoot';
import { MarketRoute } from './MarketRoute';
import { WorkspaceLayout } from './WorkspaceLayout';

// Only what `main` shows first is in the entry bundle: its layout and the
// calendar. Every other route's page is a chunk of its own, loaded when a
// window opens on it or the user goes there, so a start does not evaluate
// the notes editor, the guide or the tray page before its first paint.
const ProjectsPage = lazyNamed(() => import('../pages/ProjectsPage'), 'ProjectsPage');
const NotesPage = lazyNamed(() => import('../pages/NotesPage'), 'NotesPage');
const McpPage = lazyNamed(() => import('../pages/McpPage'), 'McpPage');
const PluginPage = lazyNamed(() => import('./PluginPage'), 'PluginPage');
const OnboardingPage = lazyNamed(() => import('../pages/OnboardingPage'), 'OnboardingPage');
const TrayPage = lazyNamed(() => import('../pages/TrayPage'), 'TrayPage');

// Navigations run in transitions (providerFuture), so the page on screen
// stays until the next one has loaded; a window that opens on a split route
// shows nothing for the moment its chunk takes.
function split(Page: ComponentType) {
  return (
    <Suspense fallback={null}>
      <Page />
    </Suspense>
  );
}

// The shell serves index.html for every extension-less path, so each window
// opens straight on its own route: `main` on "/", `onboarding` and `tray` on theirs.
// PageRoot installs what every page needs (language, theme, zoom, ...).
export const routes: RouteObject[] = [
  {
    element: <PageRoot />,
    children: [
      {
        path: '/',
        element: <WorkspaceLayout />,
        children: [
          { index: true, element: <CalendarPage /> },
          { path: 'projects', element: split(ProjectsPage) },
          { path: 'notes', element: split(NotesPage) },
          { path: 'mcp', element: split(McpPage) },
          { path: 'plugin/:component', element: split(PluginPage) },
          { path: 'market', element: <MarketRoute /> },
        ],
      },
      { path: '/onboarding', element: split(OnboardingPage) },
      { path: '/tray', element: split(TrayPage) },
      { path: '*', element: <Navigate to="/" replace /> },
    ],
  },
];

export { ENTRY_DOCUMENT_PATH };

/**
 * Puts a window opened on the entry document on "/" before the router starts.
 * The catch-all route would send it there too, but only after an empty first
 * commit and a navigation rendered in a transition, which holds the first
 * view back by a render of its own.
 */
export function openEntryOnRoot(win: Pick<Window, 'location' | 'history'> = window): void {
  const { pathname, search, hash } = win.location;
  if (pathname === ENTRY_DOCUMENT_PATH) win.history.replaceState(win.history.state, '', `/${search}${hash}`);
}

// Opt in to React Router 7 behaviour now, which also keeps its warnings quiet.
export const routerFuture = {
  v7_fetcherPersist: true,
  v7_normalizeFormMethod: true,
  v7_partialHydration: true,
  v7_relativeSplatPath: true,
  v7_skipActionErrorRevalidation: true,
} as const;

export const providerFuture = { v7_startTransition: true } as const;
