import { describe, expect, it } from 'vitest';
import { defaultRules, makeClassifier, readRules, type ClassifyItem } from './categories';

describe('category rules', () => {
  it('completes stored rules with the defaults and keeps texts only', () => {
    const rules = readRules({ dev: 42, design: 'Krita', extra: 'x', web: null, fun: 'a'.repeat(2100) });
    expect(rules.dev).toBe(defaultRules.dev);
    expect(rules.design).toBe('Krita');
    expect(rules.web).toBe(defaultRules.web);
    expect(rules.fun).toHaveLength(2000);
    expect(Object.keys(rules).sort()).toEqual(['comm', 'design', 'dev', 'fun', 'web']);
    expect(readRules(null)).toEqual(defaultRules);
    expect(readRules(['dev'])).toEqual(defaultRules);
  });
});

describe('classifier', () => {
  const classifier = makeClassifier(defaultRules);
  const cases: [string, ClassifyItem, string][] = [
    ['a code editor', { app: 'Visual Studio Code' }, 'dev'],
    ['matches are case-insensitive', { app: 'gnome-terminal', bundle: 'Gnome-terminal' }, 'dev'],
    [
      'Chrome about Figma is design: browsing is tried last',
      { app: 'Google Chrome', title: 'Figma – Board' },
      'design',
    ],
    ['a browser alone is browsing', { app: 'Google Chrome', title: 'News' }, 'web'],
    ['a site is matched too', { app: 'Chromium', site: 'youtube.com' }, 'fun'],
    ['a browser playing video is fun: fun is tried before browsing', { app: 'Safari', title: 'YouTube' }, 'fun'],
    ['anchored rules', { app: 'QQ Music' }, 'fun'],
    ['exact anchored rule', { app: 'QQ' }, 'comm'],
    ['nothing matches', { app: 'Calculator' }, 'other'],
  ];
  it.each(cases)('%s', (_name, item, category) => {
    expect(classifier.classify(item)).toBe(category);
  });

  it('leaves out blank and broken rules; broken ones are listed', () => {
    const rules = { ...defaultRules, dev: '   ', design: 'Figma(', comm: 'Slack' };
    const c = makeClassifier(rules);
    expect(c.invalid).toEqual(['design']);
    expect(c.classify({ app: 'Visual Studio Code' })).toBe('other');
    expect(c.classify({ app: 'Figma' })).toBe('other');
    expect(c.classify({ app: 'Chrome', title: 'Figma' })).toBe('web');
  });
});
