import { useEffect, useRef, useSyncExternalStore } from 'react';
import { isDesktopShell } from '../ipc';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { startAfterFirstPaint } from '../shell/firstPaint';
import type { MainWindowActions } from './nativeBridges';

const never = () => () => undefined;

/** Runs the native-surface bridges while the workspace is loaded in the desktop shell. */
export function NativeBridges(props: Omit<MainWindowActions, 'notify'> & { notify?: (text: string) => void }) {
  const workspace = useOptionalWorkspace();
  const ready = useSyncExternalStore(workspace?.store.subscribe ?? never, () =>
    workspace ? workspace.store.getState().ready : false,
  );
  const actions = useRef(props);
  actions.current = props;
  useEffect(() => {
    if (!workspace || !ready || !isDesktopShell()) return undefined;
    // The island's and the tray's bridges are a chunk of their own, loaded once the window has painted.
    return startAfterFirstPaint(
      () => import('./nativeBridges'),
      ({ startNativeBridges }) =>
        startNativeBridges(workspace, {
          navigate: (path) => actions.current.navigate(path),
          openSettings: (page) => actions.current.openSettings(page),
          notify: (text) => (actions.current.notify ?? console.info)(text),
        }),
    );
  }, [workspace, ready]);
  return null;
}
