import { Navigate, type RouteObject } from 'react-router-dom';
import { CalendarPage } from '../pages/CalendarPage';
import { McpPage } from '../pages/McpPage';
import { NotesPage } from '../pages/NotesPage';
import { OnboardingPage } from '../pages/OnboardingPage';
import { ProjectsPage } from '../pages/ProjectsPage';
import { TrayPage } from '../pages/TrayPage';
import { PageRoot } from './PageRoot';
import { PluginPage } from './PluginPage';
import { MarketRoute } from './MarketRoute';
import { WorkspaceLayout } from './WorkspaceLayout';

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
          { path: 'projects', element: <ProjectsPage /> },
          { path: 'notes', element: <NotesPage /> },
          { path: 'mcp', element: <McpPage /> },
          { path: 'plugin/:component', element: <PluginPage /> },
          { path: 'market', element: <MarketRoute /> },
        ],
      },
      { path: '/onboarding', element: <OnboardingPage /> },
      { path: '/tray', element: <TrayPage /> },
      { path: '*', element: <Navigate to="/" replace /> },
    ],
  },
];

// Opt in to React Router 7 behaviour now, which also keeps its warnings quiet.
export const routerFuture = {
  v7_fetcherPersist: true,
  v7_normalizeFormMethod: true,
  v7_partialHydration: true,
  v7_relativeSplatPath: true,
  v7_skipActionErrorRevalidation: true,
} as const;

export const providerFuture = { v7_startTransition: true } as const;
