import { fixed } from '../shell/i18n';

// The usage plugin's name, which the main window's navigation shows from its
// first view; the usage page's other texts load with the page.
export const USAGE_PLUGIN_TITLE = fixed('Usage Tracking', '使用追踪');
