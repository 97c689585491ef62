// A calendar source's name as the views show it (the sync status line, the
// calendar choices, the connections dialog).
import { calendarText, type CalendarTextKey } from './texts';
import type { Provider } from './types';

const LABEL: Record<Provider, CalendarTextKey> = {
  google: 'label_google',
  apple: 'label_apple',
  outlook: 'label_outlook',
  caldav: 'label_caldav',
  dida: 'label_dida',
};

export const providerLabel = (provider: Provider) => calendarText(LABEL[provider]);
