import { createBrowserRouter, RouterProvider } from 'react-router-dom';
import { providerFuture, routerFuture, routes } from './routes';

const router = createBrowserRouter(routes, { future: routerFuture });

export function App() {
  return <RouterProvider router={router} future={providerFuture} />;
}
