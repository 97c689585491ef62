import { useEffect, useRef, useSyncExternalStore } from 'react';
import { isDesktopShell } from '../ipc';
import { useOptionalWorkspace } from '../workspace/WorkspaceProvider';
import { startNativeBridges, type MainWindowActions } from './nativeBridges';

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
    return startNativeBridges(workspace, {
      navigate: (path) => actions.current.navigate(path),
      openSettings: (page) => actions.current.openSettings(page),
      notify: (text) => (actions.current.notify ?? console.info)(text),
    });
  }, [workspace, ready]);
  return null;
}
