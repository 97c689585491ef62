import { invoke } from '../ipc';
import './titleBarBand.css';

/**
 * The main window has no title bar of the window manager: its header band
 * (the element marked with this attribute) is the title bar. A press there
 * moves the window; a double click runs the desktop's title-bar action.
 * Controls inside the band keep their clicks.
 */
export const DRAG_REGION_ATTRIBUTE = 'data-zarp-drag-region';

const INTERACTIVE = 'a, button, input, select, textarea, label, [contenteditable], [role="button"], [data-no-drag]';

type Call = (cmd: string) => Promise<unknown>;

function inBand(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  const band = target.closest(`[${DRAG_REGION_ATTRIBUTE}]`);
  if (!band) return false;
  const control = target.closest(INTERACTIVE);
  return !control || !band.contains(control);
}

/** Listens on the document; returns the function that stops listening. */
export function installTitleBarBand(target: Document, call: Call = (cmd) => invoke(cmd)): () => void {
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || !inBand(event.target)) return;
    event.preventDefault();
    // The window manager takes the pointer for a move, so the second press of
    // a double click is the only one the page sees again.
    const cmd = event.detail === 2 ? 'toggle_header_zoom' : 'plugin:window|start_dragging';
    call(cmd).catch(() => undefined);
  };
  target.addEventListener('mousedown', onMouseDown);
  return () => target.removeEventListener('mousedown', onMouseDown);
}
