import { createBrowserRouter, RouterProvider } from 'react-router-dom';
import { WorkspaceProvider, createWorkspace } from '../workspace';
import { openEntryOnRoot, providerFuture, routerFuture, routes } from './routes';
import { useStartMarks } from './useStartMarks';

openEntryOnRoot();
const router = createBrowserRouter(routes, { future: routerFuture });
const workspace = createWorkspace();

export function App() {
  useStartMarks();
  return (
    <WorkspaceProvider workspace={workspace}>
      <RouterProvider router={router} future={providerFuture} />
    </WorkspaceProvider>
  );
}
