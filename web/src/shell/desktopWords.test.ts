// Every text table of the front end and of the island read as this desktop's
// user meets it: no macOS place, program or part of the screen, and ⌘ only in
// the key names the README maps to this keyboard.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';
import { cLikeLiterals, foreignWordsIn, isShownText, mappedKeyNames, typeScriptLiterals } from './desktopWords';

const root = join(__dirname, '..', '..', '..');
// The rules' own table names the words it looks for.
const SKIPPED = ['desktopWords.ts'];
const keyNames = mappedKeyNames(readFileSync(join(root, 'README.md'), 'utf8'));

function files(folder: string, ends: readonly string[]): string[] {
  const out: string[] = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) {
      if (name !== 'node_modules' && name !== 'testing') out.push(...files(path, ends));
    } else if (ends.some((end) => name.endsWith(end)) && !/\.test\.tsx?$/.test(name) && !SKIPPED.includes(name))
      out.push(path);
  }
  return out;
}

function problems(paths: readonly string[], literals: (source: string, path: string) => string[]): string[] {
  const found: string[] = [];
  for (const path of paths) {
    for (const text of literals(readFileSync(path, 'utf8'), path)) {
      if (!isShownText(text)) continue;
      const words = foreignWordsIn(text, keyNames);
      if (words.length > 0) found.push(`${relative(root, path)}: ${words.join(', ')}: ${text.slice(0, 120)}`);
    }
  }
  return found;
}

describe('the texts a person reads on this desktop', () => {
  it('the README maps the keys the texts name with ⌘', () => {
    expect(keyNames).toContain('⌃⌘C');
  });

  it('the front end names no macOS place', () => {
    const paths = files(join(root, 'web', 'src'), ['.ts', '.tsx']);
    expect(paths.length).toBeGreaterThan(100);
    expect(problems(paths, (source, path) => typeScriptLiterals(source, path.endsWith('.tsx')))).toEqual([]);
  });

  it('the island names no macOS place', () => {
    const island = join(root, 'ZarpIsland');
    const sources = files(join(island, 'src'), ['.cpp', '.h']);
    const qml = files(join(island, 'qml'), ['.qml']);
    expect(sources.length).toBeGreaterThan(50);
    expect(qml.length).toBeGreaterThan(10);
    expect([
      ...problems(sources, (source) => cLikeLiterals(source, false)),
      ...problems(qml, (source) => cLikeLiterals(source, true)),
    ]).toEqual([]);
  });
});

describe('the reader of texts', () => {
  it.each([['TypeScript strings, templates and JSX, no comments', 'tsx']])('%s', () => {
    const source = [
      '// the notch in a comment',
      "const a = 'Open System Settings';",
      'const b = `In ${place} on this Mac`;',
      'const c = <p>Show in Finder</p>;',
      'const d = /notch/.test(x);',
    ].join('\n');
    expect(typeScriptLiterals(source, true)).toEqual(['Open System Settings', 'In ', ' on this Mac', 'Show in Finder']);
  });

  it('reads C++ and QML literals with escapes and raw strings, not comments or characters', () => {
    const cpp = [
      '// "the notch" in a comment',
      'auto a = pick("Show in Finder", "在访达中显示"); char q = \'"\';',
      '/* "System Settings" */ auto b = R"({"text":"on this Mac"})";',
      'auto c = "say \\"macOS\\" twice";',
    ].join('\n');
    expect(cLikeLiterals(cpp, false)).toEqual([
      'Show in Finder',
      '在访达中显示',
      '{"text":"on this Mac"}',
      'say "macOS" twice',
    ]);
    expect(cLikeLiterals('text: en ? \'Hidden by the notch\' : "刘海"', true)).toEqual(['Hidden by the notch', '刘海']);
  });

  it.each([
    ['Press ⌃⌘C to type', []],
    ['Add ⌘, ⌃ or ⌥', ['⌘ in “Add ⌘, ⌃ or ⌥”']],
    ['Hidden by the notch', ['notch']],
    ['On this Mac', ['Mac']],
    ['Macro and MacBook-free text', []],
    ['Reveal in Finder', ['Finder']],
    ['macOS does not tell', ['macOS']],
  ] as const)('%s', (text, want) => {
    expect(foreignWordsIn(text, ['⌃⌘C'])).toEqual(want);
  });
});
