import { describe, expect, it } from 'vitest';
import { localeOf } from './i18n';

describe('language of the texts', () => {
  it.each([
    [['zh-CN', 'en'], 'zh'],
    [['zh-Hant-TW'], 'zh'],
    [['ZH'], 'zh'],
    [['en-GB', 'zh-CN'], 'en'],
    [['de'], 'en'],
    [[], 'en'],
  ])('%o → %s', (languages, locale) => expect(localeOf(languages)).toBe(locale));
});
