// The words of another desktop that must not reach a person on this one, and
// the reader of the texts the program shows: every string literal of the front
// end's sources and of the island's C++ and QML sources. Used by the test of
// the same name; kept apart so that its rules read on their own.
import ts from 'typescript';

/** Words of the macOS desktop, each with the reason it is wrong here. */
export const FOREIGN_WORDS: readonly { pattern: RegExp; word: string }[] = [
  { pattern: /\bmacOS\b/i, word: 'macOS' },
  { pattern: /\bMac\b/, word: 'Mac' },
  { pattern: /Finder/, word: 'Finder' },
  { pattern: /访达/, word: '访达 (Finder)' },
  { pattern: /\bnotch\b/i, word: 'notch' },
  { pattern: /刘海/, word: '刘海 (notch)' },
  { pattern: /System Settings/, word: 'System Settings' },
];

/** A literal reads as a text for people when it has a space or a Chinese character in it. */
export function isShownText(literal: string): boolean {
  return /\s/.test(literal.trim()) || /[\u3000-\u9fff\uff00-\uffef]/.test(literal);
}

/** The ⌘ marks of a text outside the key names given. */
export function strayCommandMarks(text: string, keyNames: readonly string[]): string[] {
  let rest = text;
  for (const name of [...keyNames].sort((a, b) => b.length - a.length)) rest = rest.split(name).join('');
  const stray = rest.match(/.{0,12}⌘.{0,12}/g);
  return stray ?? [];
}

/** What is wrong with one text: the foreign words it uses and its stray ⌘ marks. */
export function foreignWordsIn(text: string, keyNames: readonly string[]): string[] {
  const found = FOREIGN_WORDS.filter((w) => w.pattern.test(text)).map((w) => w.word);
  if (text.includes('⌘')) found.push(...strayCommandMarks(text, keyNames).map((m) => `⌘ in “${m}”`));
  return found;
}

/** The string literals, template pieces and JSX texts of a TypeScript source (comments are no nodes). */
export function typeScriptLiterals(source: string, tsx: boolean): string[] {
  const file = ts.createSourceFile(
    tsx ? 'source.tsx' : 'source.ts',
    source,
    ts.ScriptTarget.Latest,
    false,
    tsx ? ts.ScriptKind.TSX : ts.ScriptKind.TS,
  );
  const out: string[] = [];
  const visit = (node: ts.Node) => {
    if (
      ts.isStringLiteral(node) ||
      ts.isNoSubstitutionTemplateLiteral(node) ||
      ts.isTemplateHead(node) ||
      ts.isTemplateMiddle(node) ||
      ts.isTemplateTail(node)
    )
      out.push(node.text);
    else if (ts.isJsxText(node)) out.push(node.text);
    ts.forEachChild(node, visit);
  };
  visit(file);
  return out;
}

/**
 * The string literals of a C++ or QML source: "…" with its escapes, raw
 * strings, and QML's '…'; comments and character constants left out.
 */
export function cLikeLiterals(source: string, singleQuoted: boolean): string[] {
  const out: string[] = [];
  let i = 0;
  while (i < source.length) {
    const c = source[i];
    if (c === '/' && source[i + 1] === '/') {
      i = source.indexOf('\n', i);
      if (i < 0) break;
      continue;
    }
    if (c === '/' && source[i + 1] === '*') {
      const end = source.indexOf('*/', i + 2);
      i = end < 0 ? source.length : end + 2;
      continue;
    }
    if (c === 'R' && source[i + 1] === '"' && !/[\w]/.test(source[i - 1] ?? '')) {
      const open = source.indexOf('(', i + 2);
      const delimiter = source.slice(i + 2, open);
      const close = source.indexOf(`)${delimiter}"`, open);
      out.push(source.slice(open + 1, close));
      i = close + delimiter.length + 2;
      continue;
    }
    if (c === '"' || (c === "'" && singleQuoted)) {
      let j = i + 1;
      let text = '';
      while (j < source.length && source[j] !== c && source[j] !== '\n') {
        if (source[j] === '\\') {
          text += source[j + 1] ?? '';
          j += 2;
        } else text += source[j++];
      }
      out.push(text);
      i = j + 1;
      continue;
    }
    if (c === "'") {
      // a character constant ('a', '\n') or a digit separator
      const end = source.indexOf("'", i + 1);
      i = end > 0 && end - i <= 4 ? end + 1 : i + 1;
      continue;
    }
    i++;
  }
  return out;
}

/** The key names the README maps (its key table's first column), as the texts write them. */
export function mappedKeyNames(readme: string): string[] {
  const section = readme.split(/^## /m).find((s) => s.startsWith('Key names'));
  if (!section) return [];
  return [...section.matchAll(/^\| `([^`]+)` \|/gm)].map((m) => m[1]);
}
