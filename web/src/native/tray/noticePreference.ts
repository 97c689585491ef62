// The "Notifications" switch of the tray's reminders, kept in the web view's
// local storage; on unless turned off.
export const TRAY_NOTICES_KEY = 'zarp-calendar-tray-notifications';

type Listener = (enabled: boolean) => void;
const listeners = new Set<Listener>();

export function trayNoticesEnabled(storage: Storage = localStorage): boolean {
  try {
    return storage.getItem(TRAY_NOTICES_KEY) !== 'off';
  } catch {
    return true;
  }
}

export function setTrayNoticesEnabled(enabled: boolean, storage: Storage = localStorage): void {
  try {
    storage.setItem(TRAY_NOTICES_KEY, enabled ? 'on' : 'off');
  } catch {
    // Storage denied: the change still holds for this page.
  }
  for (const listener of listeners) listener(enabled);
}

export function onTrayNoticesChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
