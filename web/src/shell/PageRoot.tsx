import { useEffect } from 'react';
import { Outlet, useLocation } from 'react-router-dom';
import { isDesktopShell } from '../ipc';
import { currentLocale } from './i18n';
import { applyDocumentLanguage, isSmallWindowRoute, suppressContextMenu } from './pageBehaviours';
import { stopLater } from './stopLater';
import { followTheme } from './theme';
import { windowService } from './windowService';
import { createPageZoom, zoomStepOfMenuCommand } from './zoom';

/** Installs what every page of every window needs, then shows the route. */
export function PageRoot() {
  const { pathname } = useLocation();
  const zoomed = isDesktopShell() && !isSmallWindowRoute(pathname);

  useEffect(() => {
    applyDocumentLanguage(currentLocale());
    return followTheme();
  }, []);

  useEffect(() => {
    if (!isDesktopShell()) return;
    const root = document.documentElement;
    root.dataset.desktop = 'true';
    const stopTransparency = stopLater(
      windowService().onReduceTransparency((reduce) => (root.dataset.reduceTransparency = String(reduce))),
    );
    const stopContextMenu = suppressContextMenu();
    return () => {
      stopTransparency();
      stopContextMenu();
    };
  }, []);

  useEffect(() => {
    if (!zoomed) return;
    const zoom = createPageZoom();
    zoom.restore();
    window.addEventListener('keydown', zoom.onKeyDown, true);
    const stopMenu = stopLater(
      windowService().onMenuCommand((command) => {
        const step = zoomStepOfMenuCommand(command);
        if (step) zoom.step(step);
      }),
    );
    return () => {
      window.removeEventListener('keydown', zoom.onKeyDown, true);
      stopMenu();
    };
  }, [zoomed]);

  return <Outlet />;
}
