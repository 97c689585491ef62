// Built as the classic script /theme-boot.js, which index.html runs in its head
// so that the stored theme is in place before the page first renders, and the
// main window's frame shows from the document's first paint on.
import { markStartFrame } from './startFrame';
import { applyStoredTheme } from './theme';

applyStoredTheme();
markStartFrame();
