import { NavLink, Outlet } from 'react-router-dom';
import { PRODUCT_NAME } from './productName';
import { useAppVersion } from './useAppVersion';

/** The main window's frame around the calendar, projects and MCP pages. */
export function WorkspaceLayout() {
  const version = useAppVersion();
  return (
    <div id="app-root" className="workspace">
      <header className="workspace-header" data-zarp-drag-region>
        <h1 className="product-name">{PRODUCT_NAME}</h1>
        <span className="app-version" data-testid="app-version">
          {version}
        </span>
        <nav className="workspace-nav">
          <NavLink to="/" end>
            Calendar
          </NavLink>
          <NavLink to="/projects">Projects</NavLink>
          <NavLink to="/mcp">MCP</NavLink>
        </nav>
      </header>
      <main className="workspace-page">
        <Outlet />
      </main>
    </div>
  );
}
