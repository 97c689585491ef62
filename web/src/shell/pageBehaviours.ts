// What the root of every page installs, as plain functions of the document so
// that each can be tested alone.
import { documentLanguage, type Locale } from './i18n';

/** Routes whose windows neither zoom nor count as the workspace. */
export const SMALL_WINDOW_ROUTES = ['/tray', '/onboarding'];

export function isSmallWindowRoute(pathname: string): boolean {
  return SMALL_WINDOW_ROUTES.some((route) => pathname === route || pathname.startsWith(`${route}/`));
}

export function applyDocumentLanguage(locale: Locale, root: HTMLElement = document.documentElement): void {
  root.lang = documentLanguage(locale);
  root.dir = 'ltr';
}

/** Text fields and editable content keep the system's context menu. */
export function keepsContextMenu(target: EventTarget | null): boolean {
  if (!(target instanceof Element)) return false;
  if (target.closest('input, textarea')) return true;
  // The nearest element that says anything about editing decides.
  const editable = target.closest('[contenteditable]');
  return editable !== null && editable.getAttribute('contenteditable') !== 'false';
}

export function suppressContextMenu(doc: Document = document): () => void {
  const onContextMenu = (event: MouseEvent) => {
    if (!keepsContextMenu(event.target)) event.preventDefault();
  };
  doc.addEventListener('contextmenu', onContextMenu);
  return () => doc.removeEventListener('contextmenu', onContextMenu);
}
