import { createBrowserRouter, RouterProvider } from 'react-router-dom';
import { WorkspaceProvider, createWorkspace } from '../workspace';
import { providerFuture, routerFuture, routes } from './routes';

const router = createBrowserRouter(routes, { future: routerFuture });
const workspace = createWorkspace();

export function App() {
  return (
    <WorkspaceProvider workspace={workspace}>
      <RouterProvider router={router} future={providerFuture} />
    </WorkspaceProvider>
  );
}
