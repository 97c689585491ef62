// Built as the classic script /theme-boot.js, which index.html runs in its head
// so that the stored theme is in place before the page first renders.
import { applyStoredTheme } from './theme';

applyStoredTheme();
