// The front end's two languages: Chinese when the first preferred language is
// Chinese, English otherwise (decided once per page).
export type Locale = 'en' | 'zh';

export function localeOf(languages: readonly string[]): Locale {
  return languages[0]?.toLowerCase().startsWith('zh') ? 'zh' : 'en';
}

let cached: Locale | undefined;

export function currentLocale(): Locale {
  if (cached === undefined) {
    const nav = typeof navigator === 'undefined' ? undefined : navigator;
    const languages = nav?.languages?.length ? nav.languages : nav?.language ? [nav.language] : [];
    cached = localeOf(languages);
  }
  return cached;
}

/** The value for the document's `lang` attribute. */
export function documentLanguage(locale: Locale): string {
  return locale === 'zh' ? 'zh-CN' : 'en';
}

export type MessageVars = Record<string, string | number | undefined>;
/** One message of a catalogue: its English and Chinese forms. */
export type Message = { en: (v: MessageVars) => string; zh: (v: MessageVars) => string };

/** A message without placeholders. */
export const fixed = (en: string, zh: string): Message => ({ en: () => en, zh: () => zh });

export function messageText(message: Message, locale: Locale, vars: MessageVars = {}): string {
  return message[locale](vars);
}
