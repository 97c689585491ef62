// The main window's frame, its header band with the product's name, is part
// of index.html: it paints as soon as the document and its style sheet are in,
// before the front end's code has been read (half a megabyte of script, tens
// of milliseconds of the page's only thread). React replaces it with the first
// view at its first commit. The head script marks the document when the frame
// is to show; the entry then waits for the frame's paint before it loads the
// rest (afterStartFrame in firstPaint.ts).
import { currentLabel } from '../ipc/internals';
import { ENTRY_DOCUMENT_PATH, MAIN_LABEL } from './entryDocument';

export const START_FRAME_ATTRIBUTE = 'data-start-frame';

/** The longest wait for the frame's paint: a window that paints nothing still starts. */
export const START_FRAME_WAIT_LIMIT_MS = 200;

type FrameDocument = Pick<Document, 'documentElement'>;

/**
 * Shows the frame in `main` opened on the calendar; other windows (the tray
 * panel, the guide, a page opened elsewhere) draw pages of their own.
 */
export function markStartFrame(win: Pick<Window, 'location'> & { document: FrameDocument } = window): boolean {
  const { pathname } = win.location;
  const shown = currentLabel() === MAIN_LABEL && (pathname === '/' || pathname === ENTRY_DOCUMENT_PATH);
  if (shown) win.document.documentElement.setAttribute(START_FRAME_ATTRIBUTE, '');
  return shown;
}

export function startFrameShown(doc: FrameDocument = document): boolean {
  return doc.documentElement.hasAttribute(START_FRAME_ATTRIBUTE);
}
