// The usage plugin's six categories and the user's rules that sort
// applications, window titles and sites into them: one case-insensitive
// regular expression per category, tried in a fixed order with browsing last.

export const categories = ['dev', 'design', 'comm', 'web', 'fun', 'other'] as const;
export type Category = (typeof categories)[number];
export type RuleKey = Exclude<Category, 'other'>;
export const ruleKeys: readonly RuleKey[] = ['dev', 'design', 'comm', 'web', 'fun'];
export type CategoryRules = Record<RuleKey, string>;

export const categoryColors: Record<Category, string> = {
  dev: 'rgb(36, 116, 207)',
  design: 'rgb(149, 110, 210)',
  comm: 'rgb(54, 169, 128)',
  web: 'rgb(222, 161, 67)',
  fun: 'rgb(225, 89, 85)',
  other: 'rgb(184, 184, 189)',
};
export const ACTIVE_COLOR = 'oklch(0.62 0.16 155)';

export const defaultRules: CategoryRules = {
  dev: 'Visual Studio Code|VSCode|Code - Insiders|Cursor|Xcode|Terminal|iTerm|Warp|Ghostty|Claude|GitHub|Stack ?Overflow|IntelliJ|WebStorm',
  design: 'Figma|Sketch|Pixelmator|Photoshop|Illustrator|Affinity',
  comm: '微信|WeChat|飞书|Lark|Feishu|Slack|Discord|Telegram|Mail|邮件|Zoom|Teams|钉钉|DingTalk|^QQ$',
  web: 'Chrome|Safari|Firefox|Microsoft Edge|^Arc$|Brave Browser|^Opera$|Vivaldi',
  fun: 'Bilibili|bilibili|小红书|网易云|Music|音乐|Spotify|YouTube|Netflix|Steam|抖音|Douyin',
};

const MAX_RULE_LENGTH = 2000;

/** Stored rules completed with the defaults: texts only, cut to 2,000 characters. */
export function readRules(stored: unknown): CategoryRules {
  const rules = { ...defaultRules };
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return rules;
  const record = stored as Record<string, unknown>;
  for (const key of ruleKeys) {
    const value = record[key];
    if (typeof value === 'string') rules[key] = Array.from(value).slice(0, MAX_RULE_LENGTH).join('');
  }
  return rules;
}

export interface ClassifyItem {
  app: string;
  bundle?: string;
  site?: string;
  title?: string;
}

export interface Classifier {
  /** Rule keys whose expression does not compile; they take no part. */
  invalid: RuleKey[];
  classify(item: ClassifyItem): Category;
}

// Browsing is tried last, so a browser window about a design tool is design.
const ORDER: readonly RuleKey[] = ['dev', 'design', 'comm', 'fun', 'web'];

export function makeClassifier(rules: CategoryRules): Classifier {
  const compiled: [RuleKey, RegExp][] = [];
  const invalid: RuleKey[] = [];
  for (const key of ORDER) {
    const rule = rules[key].trim();
    if (!rule) continue;
    try {
      compiled.push([key, new RegExp(rule, 'i')]);
    } catch {
      invalid.push(key);
    }
  }
  const cache = new Map<string, Category>();
  return {
    invalid: ruleKeys.filter((key) => invalid.includes(key)),
    classify(item) {
      const values = [item.app, item.bundle, item.site, item.title].filter((v): v is string => !!v);
      const cacheKey = values.join('\0');
      const known = cache.get(cacheKey);
      if (known) return known;
      const found = compiled.find(([, expression]) => values.some((value) => expression.test(value)));
      const category: Category = found ? found[0] : 'other';
      cache.set(cacheKey, category);
      return category;
    },
  };
}
